"""A strict RFC 6455 websocket server on loopback (python3-websockets), for
the transport's own websocket client: it fails the connection on any frame
that breaks the protocol (an unmasked frame from the client is refused with
1002), as servers in the field do.

    wsstrict.py --port-file FILE --record FILE [--close-first CODE]

On each connection it sends an empty ping and then a ping of 4 random bytes
(as its keep-alive does), waiting for each pong, which must carry the ping's
payload; then it sends the text "pong received" and echoes every text. With
--close-first it closes the connection itself after that text, with the code
and the reason "server leaves", and waits for the client's close frame. The
record gets one line per event: "open", "pong <payload length>",
"text <text>", "failed <what the server found wrong>", "no pong",
"closed <code> <reason>" (the code of the client's close frame, 1006 when
none came). The port is written to the port file once it listens.
"""
import argparse
import asyncio
import logging
import os

import websockets


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--close-first", type=int)
    args = parser.parse_args()
    logging.getLogger("websockets").setLevel(logging.CRITICAL)

    def record(line):
        with open(args.record, "a") as out:
            out.write(line + "\n")

    async def serve(socket, path=None):
        record("open")
        try:
            # A pong that does not echo the ping's payload is not taken.
            for payload in (b"", os.urandom(4)):
                waiter = await socket.ping(payload)
                await asyncio.wait_for(waiter, 60)
                record("pong %d" % len(payload))
            await socket.send("pong received")
            if args.close_first is not None:
                await socket.close(args.close_first, "server leaves")
            async for message in socket:
                if isinstance(message, str):
                    record("text " + message)
                    await socket.send(message)
        except websockets.ConnectionClosed as closed:
            # What the server found wrong, such as "incorrect masking".
            if closed.__cause__ is not None:
                record("failed %s" % closed.__cause__)
        except asyncio.TimeoutError:
            record("no pong")
        finally:
            await socket.wait_closed()
            record("closed %s %s" % (socket.close_code, socket.close_reason))

    async def run():
        async with websockets.serve(serve, "127.0.0.1", 0, ping_interval=None, compression=None) as server:
            port = server.sockets[0].getsockname()[1]
            with open(args.port_file + ".tmp", "w") as out:
                out.write(str(port))
            os.rename(args.port_file + ".tmp", args.port_file)
            await asyncio.Future()

    try:
        asyncio.run(run())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
