#pragma once
// Serial ports: CreateFile("\\.\COMn") (or "COMn") opens the device that the
// setting KINOVIA_COMn names, by default /dev/ttyS<n-1>; the line settings
// (DCB), time-outs, errors and purging; reads and writes with or without an
// OVERLAPPED, whose results GetOverlappedResult gives.
//
// The kernel only dispatches: the ports themselves are made by the devices
// layer, which the kernel loads when the first port is opened.

#include <functional>
#include <string>

#include "platform/base/Types.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"

#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3
#define CBR_9600 9600

#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010
#define CE_IOE 0x0400

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6

typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;
static_assert(sizeof(DCB) == 28, "DCB is 28 bytes");

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct _COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

KN_EXPORT BOOL GetCommState(HANDLE file, LPDCB dcb);
KN_EXPORT BOOL SetCommState(HANDLE file, LPDCB dcb);
KN_EXPORT BOOL GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
KN_EXPORT BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
KN_EXPORT BOOL ClearCommError(HANDLE file, LPDWORD errors, LPCOMSTAT stat);
KN_EXPORT BOOL PurgeComm(HANDLE file, DWORD flags);
KN_EXPORT BOOL EscapeCommFunction(HANDLE file, DWORD function);
KN_EXPORT BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue);
// The result of an overlapped read or write of any handle: FALSE with
// ERROR_IO_INCOMPLETE while it runs (unless `wait`), else its outcome.
KN_EXPORT BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);

namespace kn {

// A serial port behind a handle. Each call answers as the function of the
// same name; Read and Write with an OVERLAPPED return FALSE with
// ERROR_IO_PENDING while they run, then record their outcome in it (see
// CompleteOverlapped) and set its event.
class KN_EXPORT CommDevice : public KernelObject {
public:
    virtual BOOL Read(LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) = 0;
    virtual BOOL Write(LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped) = 0;
    virtual BOOL GetState(DCB* dcb) = 0;
    virtual BOOL SetState(const DCB* dcb) = 0;
    virtual BOOL GetTimeouts(COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL SetTimeouts(const COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL ClearError(LPDWORD errors, LPCOMSTAT stat) = 0;
    virtual BOOL Purge(DWORD flags) = 0;
    virtual BOOL Escape(DWORD function) = 0;
    // The handle is being closed: reads and writes still running end as
    // aborted.
    virtual void Closing() = 0;
};

// Marks an overlapped operation as running, or records its outcome (a
// last-error code, 0 for success, and the bytes moved) and sets its event.
KN_EXPORT void StartOverlapped(LPOVERLAPPED overlapped);
KN_EXPORT void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD error, DWORD bytes);

// The maker of serial ports: given the port number and the device path
// (already mapped), a new object, or null with the last error set.
using SerialPortOpener =
    std::function<std::shared_ptr<CommDevice>(int port, const std::string& path, DWORD access)>;
KN_EXPORT void SetSerialPortOpener(SerialPortOpener opener);

// The port number of "\\.\COMn" or "COMn" (1 to 255), else 0.
KN_EXPORT int SerialPortNumber(const std::string& name);
// The device path of COMn: KINOVIA_COMn, else /dev/ttyS<n-1>.
KN_EXPORT std::string SerialPortPath(int port);

// Inside the kernel: CreateFile's serial branch.
HANDLE OpenSerialPort(int port, DWORD access);

} // namespace kn
