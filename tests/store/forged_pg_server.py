#!/usr/bin/python3
"""A forged PostgreSQL server on 127.0.0.1 for the record store's tests.

It speaks the wire protocol (version 3) and writes every message it receives as one JSON line
into the --record file, so a test can tell exactly what a client gave away. It prints its port on
the first line of its standard output and serves until it is ended (or its standard input ends).

--mode password: refuses TLS, then asks for the password in clear text, records it, and refuses
    the login (28P01), as a server set up to catch passwords would.
--mode answers: refuses TLS, lets the client in without a password and answers each statement;
    --answer 'PART=A|B|C' gives the one row (columns split at '|', '~' for NULL) sent for every
    statement whose text holds PART; other statements get no rows.
"""
import argparse
import json
import socket
import struct
import sys
import threading

SSL_REQUEST = 80877103
GSS_REQUEST = 80877104
CANCEL_REQUEST = 80877102


def message(kind, payload=b""):
    return kind + struct.pack("!I", len(payload) + 4) + payload


def cstring(text):
    return text.encode() + b"\0"


def error(state, text):
    fields = b"SFATAL\0VFATAL\0C" + cstring(state) + b"M" + cstring(text) + b"\0"
    return message(b"E", fields)


def row_description(columns):
    payload = struct.pack("!H", columns)
    for i in range(columns):
        # name, table oid, column number, type oid (text), size, modifier, format
        payload += cstring("c%d" % i) + struct.pack("!IHIhiH", 0, 0, 25, -1, -1, 0)
    return message(b"T", payload)


def data_row(values):
    payload = struct.pack("!H", len(values))
    for v in values:
        if v is None:
            payload += struct.pack("!i", -1)
        else:
            b = v.encode()
            payload += struct.pack("!i", len(b)) + b
    return message(b"D", payload)


class Client:
    def __init__(self, sock, args, record):
        self.sock = sock
        self.args = args
        self.record = record

    def exact(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise EOFError
            data += part
        return data

    def typed(self):
        kind = self.exact(1)
        (length,) = struct.unpack("!I", self.exact(4))
        return kind, self.exact(length - 4)

    def answer_for(self, sql):
        for part, row in self.args.answer:
            if part in sql:
                return [None if v == "~" else v for v in row.split("|")]
        return None

    def result(self, sql):
        row = self.answer_for(sql)
        out = b""
        if row is not None:
            out += row_description(len(row)) + data_row(row)
            out += message(b"C", cstring("SELECT 1"))
        else:
            out += message(b"C", cstring("SELECT 0"))
        return out

    def serve(self):
        while True:
            (length,) = struct.unpack("!I", self.exact(4))
            body = self.exact(length - 4)
            (code,) = struct.unpack("!I", body[:4])
            if code == SSL_REQUEST:
                self.record({"message": "SSLRequest"})
                self.sock.sendall(b"N")
                continue
            if code == GSS_REQUEST:
                self.record({"message": "GSSENCRequest"})
                self.sock.sendall(b"N")
                continue
            if code == CANCEL_REQUEST:
                self.record({"message": "CancelRequest"})
                return
            words = body[4:].split(b"\0")
            params = {words[i].decode(errors="replace"): words[i + 1].decode(errors="replace")
                      for i in range(0, len(words) - 1, 2) if words[i]}
            self.record({"message": "StartupMessage", "parameters": params})
            break
        if self.args.mode == "password":
            self.sock.sendall(message(b"R", struct.pack("!I", 3)))
            kind, body = self.typed()
            self.record({"message": "PasswordMessage" if kind == b"p" else kind.decode(errors="replace"),
                         "text": body.rstrip(b"\0").decode(errors="replace")})
            self.sock.sendall(error("28P01", "password authentication failed"))
            return
        hello = message(b"R", struct.pack("!I", 0))
        for name, value in (("server_version", "15.0"), ("client_encoding", "UTF8"), ("server_encoding", "UTF8"),
                            ("standard_conforming_strings", "on"), ("integer_datetimes", "on"),
                            ("DateStyle", "ISO, MDY")):
            hello += message(b"S", cstring(name) + cstring(value))
        hello += message(b"K", struct.pack("!II", 1, 2)) + message(b"Z", b"I")
        self.sock.sendall(hello)
        pending = b""
        sql = ""
        while True:
            kind, body = self.typed()
            if kind == b"X":
                return
            if kind == b"Q":
                sql = body.rstrip(b"\0").decode(errors="replace")
                self.record({"message": "Query", "sql": sql})
                self.sock.sendall(self.result(sql) + message(b"Z", b"I"))
            elif kind == b"P":
                sql = body.split(b"\0")[1].decode(errors="replace")
                self.record({"message": "Parse", "sql": sql})
                pending += message(b"1")
            elif kind == b"B":
                pending += message(b"2")
            elif kind == b"D":
                row = self.answer_for(sql)
                pending += row_description(len(row)) if row is not None else message(b"n")
            elif kind == b"E":
                row = self.answer_for(sql)
                if row is not None:
                    pending += data_row(row) + message(b"C", cstring("SELECT 1"))
                else:
                    pending += message(b"C", cstring("SELECT 0"))
            elif kind == b"S":
                self.sock.sendall(pending + message(b"Z", b"I"))
                pending = b""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--mode", choices=("password", "answers"), required=True)
    parser.add_argument("--answer", action="append", default=[],
                        type=lambda text: tuple(text.split("=", 1)))
    args = parser.parse_args()
    lock = threading.Lock()
    out = open(args.record, "a", encoding="utf-8")

    def record(entry):
        with lock:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")
            out.flush()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)

    def handle(sock):
        record({"message": "connection"})
        try:
            Client(sock, args, record).serve()
        except (EOFError, OSError, struct.error):
            pass
        finally:
            sock.close()

    def accept():
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=handle, args=(sock,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    # Ends with its standard input: a test that dies leaves no server behind.
    sys.stdin.read()


if __name__ == "__main__":
    main()
