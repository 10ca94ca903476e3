#!/usr/bin/python3
"""A server that speaks only one TLS version (1.0, 1.1 or 1.2; RSA key
exchange, AES128-SHA), with a certificate for 127.0.0.1, ::1 and localhost
signed by the test authority of --certdir (testca.py): a client without a
floor of its own completes the handshake with a TLS 1.0 server and sends
its request.

    tlsversion.py --version 1.0 --port-file F --certdir D --workdir W --record R

The RSA key and certificate go to W. The server writes its port into F once
it listens. Record (JSON lines): {"event": "connect"}, {"event": "handshake",
"version": ...}, {"event": "refused", "error": ...} (the handshake failed),
{"event": "data", "bytes": n} (what came after a handshake, as it comes) and
{"event": "closed"} once a connection is over.
"""
import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402

SUBJECT_ALT = "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost"

VERSIONS = {"1.0": ssl.TLSVersion.TLSv1, "1.1": ssl.TLSVersion.TLSv1_1, "1.2": ssl.TLSVersion.TLSv1_2}

lock = threading.Lock()


def record(path, line):
    with lock, open(path, "a") as out:
        out.write(json.dumps(line) + "\n")


def make_certificate(certdir, workdir):
    key = os.path.join(workdir, "tlsversion.key")
    cert = os.path.join(workdir, "tlsversion.pem")
    if os.path.exists(cert):
        return key, cert
    testca.make(certdir)
    with tempfile.TemporaryDirectory() as scratch:
        csr = os.path.join(scratch, "server.csr")
        ext = os.path.join(scratch, "ext.cnf")
        with open(ext, "w") as out:
            out.write(SUBJECT_ALT + "\nextendedKeyUsage=serverAuth\n")
        run = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.PIPE}
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                        "-subj", "/CN=localhost"], **run)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", os.path.join(certdir, "ca.pem"),
                        "-CAkey", os.path.join(certdir, "ca-key.pem"), "-CAcreateserial",
                        "-CAserial", os.path.join(scratch, "ca.srl"), "-out", cert, "-days", "2",
                        "-extfile", ext], **run)
    return key, cert


def serve(connection, context, path):
    record(path, {"event": "connect"})
    connection.settimeout(60)
    try:
        tls = context.wrap_socket(connection, server_side=True)
    except (OSError, ssl.SSLError) as error:
        record(path, {"event": "refused", "error": str(error)})
        connection.close()
        record(path, {"event": "closed"})
        return
    record(path, {"event": "handshake", "version": tls.version()})
    try:
        while True:
            chunk = tls.recv(65536)
            if not chunk:
                break
            record(path, {"event": "data", "bytes": len(chunk)})
    except (OSError, ssl.SSLError):
        pass
    tls.close()
    record(path, {"event": "closed"})


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--certdir", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--version", required=True, choices=sorted(VERSIONS))
    args = parser.parse_args()
    key, cert = make_certificate(args.certdir, args.workdir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        context.minimum_version = VERSIONS[args.version]
        context.maximum_version = VERSIONS[args.version]
    context.set_ciphers("AES128-SHA:@SECLEVEL=0")
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(temporary, args.port_file)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, context, args.record), daemon=True).start()


if __name__ == "__main__":
    main()
