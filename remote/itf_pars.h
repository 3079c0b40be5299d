// Remote-control parser: the receive ring filled by the TCP/IP thread, the
// message parser run by the background loop, the reply writer and the
// binary transfers.
//
// Handler interface (for the RECEP_/EMIS_ functions of the keyword table):
// - A command handler runs after every argument of its entry parsed without
//   error. Argument k of the entry is in Argument_Itf[k] (integers, and the
//   position of a choice in its list), ArgumentReel_Itf[k] (reals) or
//   BufferNom (the one string argument, NUL-terminated).
// - A query handler of a simple entry writes the reply values into the same
//   places and may set LongChaineArg (integer width; bit 7 + width for a
//   fixed-point real). A "text" reply format: write MessRenvoyer and leave
//   Argument_Itf[0] = 0.
// - The query handler of a composed entry sets NbMessReponse and
//   NumMessReponse[] (entry numbers, at most 16).
// - A handler refuses by calling REFUS_ITF() (error 3); a refused query
//   sends nothing, except after REFUS_ITF_ZEROS() (a per-input query on a
//   channel that is not an input): error 3 all the same, and the reply is
//   still sent with the zeroed slots. Handlers run in the main thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kTailleBufRecep = 10001;
inline constexpr size_t kTailleBufEmis = 1001;
inline constexpr size_t kTailleTabRecup = 100000;
inline constexpr size_t kTailleMotLu = 100;
inline constexpr size_t kTailleBufferNom = 256;
inline constexpr size_t kTailleMessRenvoyer = 1024;
inline constexpr size_t kMaxDebordement = 500;  // long replies beyond the text buffer
inline constexpr size_t kTailleSetup = 6900;

// ConfBase bytes of the remote interface.
// Receive ring: the TCP/IP thread writes bytes then publishes pEcrBufRecep
// (release) and counts message ends; the parser owns pLecBufRecep.
extern uint8_t BufRecepInterf[kTailleBufRecep];
extern std::atomic<uint16_t> pEcrBufRecep;
extern std::atomic<uint16_t> pLecBufRecep;
extern std::atomic<int32_t> NbMessageInterf;  // may dip below 0 briefly while an upload is recounted
extern std::atomic<uint8_t> TraiterMessageInterf;

// Reply text ring: the parser writes and publishes pEcrBufEmis, the TCP/IP
// thread sends and owns pLecBufEmis.
extern char BufEmisInterf[kTailleBufEmis];
extern std::atomic<uint16_t> pEcrBufEmis;
extern std::atomic<uint16_t> pLecBufEmis;
extern std::atomic<uint8_t> BufEmisPlein;
extern std::atomic<uint32_t> UnMessageEstLa;

// Block buffer: binary replies, and the overflow of a long text reply. The
// parser fills it only while TabRecupValid is 0; the TCP/IP thread clears
// TabRecupValid once it is sent (or dropped).
extern uint8_t TabRecupTCP[kTailleTabRecup];
extern uint32_t PointTabRecup;
extern std::atomic<uint8_t> TabRecupValid;
extern std::atomic<uint8_t> TabRecupBin;

// Parser state (main thread only).
extern char MotLu[kTailleMotLu];
extern char BufferNom[kTailleBufferNom];
extern int32_t Argument_Itf[18];
extern float ArgumentReel_Itf[4];
extern char MessRenvoyer[kTailleMessRenvoyer];
extern char DerMessRecu[40];
extern uint8_t NbMessReponse;
extern uint8_t NumMessReponse[16];
extern uint8_t Noeud_Itf;
extern uint8_t Erreur_Itf;
extern uint8_t Erreur_Itf_Preced;
extern uint8_t LongChaineArg;
extern int NumMessCourant;  // entry being executed or replied

// Remote (1) or local (0) state.
extern std::atomic<uint8_t> Remote;

// Binary upload in progress (SENDSETup): 0 none, 1 setup image, 2 a refused
// frame being dropped (its announced length, or all until the time-out).
extern std::atomic<uint8_t> TypeRecevoir;
inline constexpr uint8_t kRecevoirRefus = 2;

// Called by the background loop on every pass: parses and executes at most
// one message. The loop should also poll remote_wake_fd() for POLLIN along
// with its other descriptors: it becomes readable whenever this function has
// work (a message, a new connection, an upload, a drained output).
void TRAIT_MESSAGE_INTERF();
// Enters the remote state after a connection was accepted.
void APPEL_PROC_REMOTE();

void REFUS_ITF();
// Error 3 for a query whose reply is still sent, carrying the argument slots
// as they are (cleared by the caller).
void REFUS_ITF_ZEROS();
// SENDSETup: the next bytes of the ring are a setup frame, due within 5 s
// (AttenteTCPIP, counted down by the 5 ms tick).
inline constexpr uint16_t kAttenteUpload = 1000;
void itf_debut_upload();
// An upload is pending and its window is over: the TCP/IP thread leaves
// further bytes in the socket until the parser has dropped the partial frame,
// so that every byte sent after the window is parsed as messages.
bool remote_upload_late();
// Prepares a generic binary reply frame from `n` payload bytes.
void ENVOIE_BINAIRE_TCPIP(const uint8_t* data, size_t n);
// Prepares a binary reply of `n` bytes sent as they are (a frame that carries
// its own preamble); false (error 13) when the block buffer is busy or too small.
bool ENVOIE_BRUT_TCPIP(const uint8_t* data, size_t n);
// The block buffer to build a raw reply of n bytes in place (nullptr and
// error 13 while the previous block is still being sent), then the reply
// published as ENVOIE_BRUT_TCPIP publishes it: no copy of the bytes.
uint8_t* TAMPON_BRUT_TCPIP(size_t n);
void PUBLIE_BRUT_TCPIP(size_t n);
// Prepares a text reply longer than the text buffer: the text, then the
// terminator, go out through the block buffer.
bool ENVOIE_TEXTE_LONG_TCPIP(const char* text, size_t n);

// Parser primitives.
void MOT_CLE();
int LIRE_MOT(char d1, char d2);
bool COMPAR_MOT(const char* keyword, const char* text, int* counter, char terminator);
int LIRE_ARGUMENT(int numero_arg);
void GESTION_RECEPTION_ITF();
void GESTION_EMISSION_ITF();
void EMISSION_ARGUMENT(int entry);
// Writes and hands over the reply made of the given entries (the reply of
// `entry`), as GESTION_EMISSION_ITF does after the composing handler chose.
void EMISSION_REPONSE(const uint8_t* entries, int n, int entry);
void ECRIRE_MOT(const char* text, bool upper);
void ECRIRE_CAR_INTERF(char c);
char LIRE_CAR_INTERF();
void INC_PT_LEC_RECEP();

// --- Helpers around the rings (English names: not part of the protocol) ---

// Descriptor the background loop polls; TRAIT_MESSAGE_INTERF drains it.
int remote_wake_fd();
void remote_wake_main();
// Descriptor the TCP/IP thread polls: new output, remote state changes.
int remote_wake_net_fd();
void remote_wake_net();
// The TCP/IP thread takes its wake-up down before looking at the requests.
void remote_net_drain();

// Free room of the receive ring (what the TCP/IP thread may write).
size_t remote_recep_room();
// Appends received bytes to the ring and counts message ends (TCP/IP
// thread, and tests standing in for it). Writes at most the room left;
// returns the number written.
size_t remote_recep_push(const uint8_t* data, size_t n);
// A new byte stream (connection): no quoted string is open (TCP/IP thread).
void remote_recep_new_stream();
// Bytes are waiting whose message has not ended yet (TCP/IP thread).
bool remote_recep_message_open();

// Takes every published reply byte (text, then block) as the TCP/IP thread
// would send it; for tests and tools that stand in for the thread.
size_t remote_take_output(uint8_t* out, size_t cap);

// Resets every buffer, register and state of the remote interface (start-up
// and tests).
void remote_reset_all();

// Requests between the two threads.
extern std::atomic<uint8_t> DemandeViderRecep;   // TCP/IP -> parser: new connection: interface type 2, empty ring
extern std::atomic<uint8_t> DemandeRemote;       // TCP/IP -> parser: enter the remote state
extern std::atomic<uint8_t> DemandeViderEmis;    // parser -> TCP/IP: drop output up to VidageEmisJusqua
extern std::atomic<uint16_t> VidageEmisJusqua;
extern std::atomic<uint8_t> AttenteEmission;     // parser waits for output room
