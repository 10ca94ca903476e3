"""A strict RFC 6455 websocket server on loopback (python3-websockets), for
the transport's own websocket client: it fails the connection on any frame
that breaks the protocol (an unmasked frame from the client is refused with
1002), as servers in the field do.

    wsstrict.py --port-file FILE --record FILE

On each connection it sends an empty ping and waits for the pong, then
sends the text "pong received" and echoes every text. The record gets one
line per event: "open", "pong", "text <text>", "failed <what the server
found wrong>", "no pong", "closed <code> <reason>".
The port is written to the port file once it listens.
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
    args = parser.parse_args()
    logging.getLogger("websockets").setLevel(logging.CRITICAL)

    def record(line):
        with open(args.record, "a") as out:
            out.write(line + "\n")

    async def serve(socket, path=None):
        record("open")
        try:
            waiter = await socket.ping(b"")
            await asyncio.wait_for(waiter, 60)
            record("pong")
            await socket.send("pong received")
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
