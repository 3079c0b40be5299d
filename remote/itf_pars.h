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

// Block buffers: binary replies, and the overflow of a long text reply.
// There are four, used as a queue, so that the parser builds the next
// replies of a pipelining client while the TCP/IP thread sends the ones
// before (two left the loop waiting for room after each reply of 30 kB).
// Block k lies in slot k % kBlocsRecup; the parser counts the blocks it
// published (TabRecupPublies) and fills a slot only while fewer than four
// wait; the TCP/IP thread counts those sent or dropped (TabRecupEnvoyes). A
// block goes out after the reply text published before it: TabRecupApres is
// the reply ring's write position when it was published.
inline constexpr uint32_t kBlocsRecup = 4;
extern uint8_t TabRecupTCP[kBlocsRecup][kTailleTabRecup];
extern uint32_t PointTabRecup[kBlocsRecup];
extern uint8_t TabRecupBin[kBlocsRecup];
extern uint16_t TabRecupApres[kBlocsRecup];
extern std::atomic<uint32_t> TabRecupPublies;
extern std::atomic<uint32_t> TabRecupEnvoyes;
// Blocks published and not yet sent or dropped.
uint32_t blocs_en_attente();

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
// error 13 while both are still being sent), then the reply
// published as ENVOIE_BRUT_TCPIP publishes it: no copy of the bytes.
uint8_t* TAMPON_BRUT_TCPIP(size_t n);
void PUBLIE_BRUT_TCPIP(size_t n);
// Prepares a text reply longer than the text buffer: the text, then the
// terminator, go out through the block buffer.
bool ENVOIE_TEXTE_LONG_TCPIP(const char* text, size_t n);
// The same built in place: room for n characters and the terminator
// (nullptr and error 13 when there is none), then the reply published with
// its n characters.
char* TAMPON_TEXTE_LONG_TCPIP(size_t n);
void PUBLIE_TEXTE_LONG_TCPIP(size_t n);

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

// The sending side (the TCP/IP thread, or what stands in for it): the next
// run of reply bytes in their order (the text up to the next block, then
// that block, from where its sending stands), and what was sent of it.
struct MorceauEmission {
  const uint8_t* p = nullptr;
  size_t n = 0;       // 0: nothing waits
  bool bloc = false;  // a run of a block buffer
  bool binaire = false;
};
MorceauEmission remote_next_output();
void remote_output_sent(const MorceauEmission& m, size_t n);
// Nothing waits to be sent (text or block).
bool remote_output_empty();
// Drops every reply waiting (no one to send it to).
void remote_output_drop_all();
// *LOC: drops the replies published before it (VidageEmisJusqua,
// VidageBlocsJusqua), keeps those after.
void remote_output_drop_loc();

// Resets every buffer, register and state of the remote interface (start-up
// and tests).
void remote_reset_all();

// Requests between the two threads.
extern std::atomic<uint8_t> DemandeViderRecep;   // TCP/IP -> parser: new connection: interface type 2, empty ring
extern std::atomic<uint8_t> DemandeRemote;       // TCP/IP -> parser: enter the remote state
extern std::atomic<uint8_t> DemandeViderEmis;    // parser -> TCP/IP: drop output up to VidageEmisJusqua
extern std::atomic<uint16_t> VidageEmisJusqua;
extern std::atomic<uint32_t> VidageBlocsJusqua;  // blocks published before the *LOC
extern std::atomic<uint8_t> AttenteEmission;     // parser waits for output room
