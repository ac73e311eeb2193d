#pragma once

// What Windows documents for the DCB that SetCommState takes, as Microsoft's serial driver enforces
// it (wine checks none of it). The first rule a DCB breaks, or an empty text when it keeps them all.

#include <windows.h>

#include <string>

inline std::string BrokenDcbRule(const DCB& dcb) {
    if (dcb.DCBlength != sizeof(DCB))
        return "DCBlength is not sizeof(DCB)";
    if (!dcb.fBinary)
        return "fBinary is FALSE (Windows supports binary transfers only)";
    if (dcb.BaudRate == 0)
        return "BaudRate is 0";
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return "ByteSize outside 5..8";
    if (dcb.Parity > SPACEPARITY)
        return "Parity outside NOPARITY..SPACEPARITY";
    if (dcb.StopBits > TWOSTOPBITS)
        return "StopBits outside ONESTOPBIT..TWOSTOPBITS";
    if (dcb.ByteSize == 5 && dcb.StopBits == TWOSTOPBITS)
        return "5 data bits with 2 stop bits";
    if (dcb.ByteSize >= 6 && dcb.StopBits == ONE5STOPBITS)
        return "6, 7 or 8 data bits with 1.5 stop bits";
    if (dcb.XonChar == dcb.XoffChar)
        return "XonChar equals XoffChar";
    if (dcb.fDtrControl > DTR_CONTROL_HANDSHAKE)
        return "fDtrControl outside its values";
    if (dcb.fRtsControl > RTS_CONTROL_TOGGLE)
        return "fRtsControl outside its values";
    if (dcb.wReserved != 0)
        return "wReserved is not 0";
    return {};
}
