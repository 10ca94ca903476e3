"""A websocket echo server on loopback for the websocket benchmark: every
text or binary message comes back unchanged.

    wsecho.py --port-file FILE [--certdir DIR]

With --certdir it speaks TLS with the test CA's server certificate
(testca.py makes it when missing). The port is written to FILE once it
listens.
"""
import argparse
import asyncio
import logging
import os
import ssl
import sys

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402


async def echo(socket, path=None):
    try:
        async for message in socket:
            await socket.send(message)
    except websockets.ConnectionClosed:
        pass


async def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--certdir")
    args = parser.parse_args()
    # The websockets library logs every connection a client fails; the echo keeps quiet.
    logging.getLogger("websockets").setLevel(logging.CRITICAL)
    context = None
    if args.certdir:
        testca.make(args.certdir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(args.certdir, "server.pem"), os.path.join(args.certdir, "server.key"))
    async with websockets.serve(echo, "127.0.0.1", 0, ssl=context, ping_interval=None, max_size=None,
                                compression=None) as server:
        port = server.sockets[0].getsockname()[1]
        with open(args.port_file + ".tmp", "w") as out:
            out.write(str(port))
        os.rename(args.port_file + ".tmp", args.port_file)
        await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
