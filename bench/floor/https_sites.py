#!/usr/bin/env python3
"""HTTPS sites on loopback for the site probe benchmark, and the plain client beside it.

serve FOLDER COUNT: makes a CA and a certificate for 127.0.0.1 with openssl in FOLDER (the CA
also as FOLDER/certs/<hash>.0, a folder of trusted authorities as OpenSSL looks them up), listens
on COUNT ports of 127.0.0.1, prints each port on a line and then "ready", and answers every
request with 200 until its standard input closes, then says on standard error how many TLS
sessions were new and how many resumed.

client CAFILE PORT...: one HEAD / to each port at once, trusting CAFILE alone; exits 0 when
every answer is 200.
"""

import asyncio
import os
import ssl
import subprocess
import sys


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    with open(os.path.join(folder, "ext.cnf"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\n")
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
            "-subj", "/CN=Bench CA")
    openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf", "-out", "server.crt")
    digest = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", "ca.crt"], cwd=folder,
                            check=True, capture_output=True, text=True).stdout.strip()
    certs = os.path.join(folder, "certs")
    os.makedirs(certs, exist_ok=True)
    with open(os.path.join(folder, "ca.crt")) as src, \
            open(os.path.join(certs, digest + ".0"), "w") as dst:
        dst.write(src.read())


async def serve(folder, count):
    make_certificates(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.crt"), os.path.join(folder, "server.key"))

    sessions = {"new": 0, "resumed": 0}

    async def answer(reader, writer):
        tls = writer.get_extra_info("ssl_object")
        sessions["resumed" if tls is not None and tls.session_reused else "new"] += 1
        try:
            await reader.readuntil(b"\r\n\r\n")
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            await writer.drain()
        except (OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError, ssl.SSLError):
            pass
        finally:
            writer.close()

    servers = [await asyncio.start_server(answer, "127.0.0.1", 0, ssl=context, backlog=256)
               for _ in range(count)]
    for server in servers:
        print(server.sockets[0].getsockname()[1])
    print("ready", flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    print("sessions: %(new)d new, %(resumed)d resumed" % sessions, file=sys.stderr)


async def client(cafile, ports):
    context = ssl.create_default_context(cafile=cafile)

    async def head(port):
        reader, writer = await asyncio.open_connection("127.0.0.1", port, ssl=context)
        writer.write(b"HEAD / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port)
        await writer.drain()
        status = await reader.readline()
        writer.close()
        return status.split(b" ")[1] == b"200"

    results = await asyncio.gather(*(head(int(p)) for p in ports))
    return all(results)


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        asyncio.run(serve(sys.argv[2], int(sys.argv[3])))
    else:
        sys.exit(0 if asyncio.run(client(sys.argv[2], sys.argv[3:])) else 1)
