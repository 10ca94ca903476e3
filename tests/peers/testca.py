"""A certificate authority made at test time, and server certificates it signs.

    testca.py DIR    makes DIR/ca.pem, DIR/server.pem, DIR/server.key (trusted
                     chain) and DIR/rogue-server.pem, DIR/rogue-server.key (a
                     chain of a second authority that tests do not trust).

The server certificates name 127.0.0.1, ::1 and localhost. Files that exist
already are kept, so several peers can share one folder.
"""
import os
import subprocess
import sys
import tempfile

DAYS = "2"
SUBJECT_ALT = "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost"


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_authority(folder, stem, name):
    key = os.path.join(folder, stem + "-key.pem")
    cert = os.path.join(folder, stem + ".pem")
    if not os.path.exists(cert):
        _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", key, "-out", cert, "-days", DAYS, "-subj", "/CN=" + name,
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, cert


def _make_server(folder, stem, ca_key, ca_cert):
    key = os.path.join(folder, stem + ".key")
    cert = os.path.join(folder, stem + ".pem")
    if os.path.exists(cert):
        return key, cert
    with tempfile.TemporaryDirectory() as scratch:
        csr = os.path.join(scratch, "server.csr")
        ext = os.path.join(scratch, "ext.cnf")
        with open(ext, "w") as out:
            out.write(SUBJECT_ALT + "\nextendedKeyUsage=serverAuth\n")
        _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
        _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
                 "-out", cert, "-days", DAYS, "-extfile", ext)
    return key, cert


def make(folder):
    """Makes (or keeps) the test authorities and server certificates in folder."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca_cert = _make_authority(folder, "ca", "Vesk Test CA")
    _make_server(folder, "server", ca_key, ca_cert)
    rogue_key, rogue_cert = _make_authority(folder, "rogue-ca", "Untrusted Test CA")
    _make_server(folder, "rogue-server", rogue_key, rogue_cert)
    return folder


if __name__ == "__main__":
    make(sys.argv[1])
