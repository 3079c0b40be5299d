// Remote-control transport: the TCP/IP server (or the client of a
// network-to-GPIB adapter) and the thread that moves bytes between the
// socket and the parser's rings.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Settings from "option.dat".
extern std::atomic<uint16_t> MaSocket;         // listening port, 23 by default
extern std::atomic<uint8_t> Prologix;          // 1: client of a network-to-GPIB adapter
extern char AdressePrologix[17];               // adapter address (16 characters + NUL)
extern std::atomic<uint8_t> AppelPrologixOK;
extern std::atomic<uint8_t> ModeTestTCPIP;     // 1: received messages are logged

// Transport errors: 1 socket, 2 bind (adapter: address), 3 listen (adapter:
// connection).
extern std::atomic<uint8_t> ErrorTCPIP;
extern std::atomic<uint8_t> ErrorTCPIP_Prologix;

// Opens the transport (idempotent): the listening socket, or the connection
// to the adapter. Returns false when remote control is impossible.
bool Demarrage_socket();
// The remote-control thread's loop after the start-up work: accept, read,
// send; once per 5 ms pass the late switch to emulation. Returns when
// FinProgramme is set.
void BOUCLE_TCPIP();
// Program end: shuts the sockets down (the thread closes them).
void FIN_TCPIP();
// Writes bytes to the connection (remote-control thread). False when the
// connection was lost or stayed blocked for 50 tries of 5 ms.
bool ENVOIE_TCPIP(const uint8_t* buffer, size_t length, bool binary);

// Test log of the remote traffic ("/var/ftp/HD/REMOTE<date>r0.txt"). It
// stops at kJournalTcpipMax bytes with a last line saying so.
inline constexpr size_t kJournalTcpipMax = size_t(16) << 20;
void OUVRE_JOURNAL_TCPIP();
void FERME_JOURNAL_TCPIP();
// A line of the main thread (executed commands).
void JOURNAL_TCPIP(const char* text, size_t n);
// Writes the lines queued by the remote-control thread (main thread).
void JOURNAL_VIDAGE();
// Path of the open log ("" when none), for tests.
const char* journal_tcpip_path();

// Port actually listened on (MaSocket, or the one the system chose for 0).
uint16_t remote_listen_port();
// The transport fault for the start page ("" when none): with the port that
// was in use when another program holds it.
std::string remote_port_error_text();
