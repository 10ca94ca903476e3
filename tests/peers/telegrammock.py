#!/usr/bin/python3
"""Mock of the cloud's device-to-Telegram service.

Serves every path of the service under three base paths, "/ep0", "/ep1" and
"/ep2", which stand for the default endpoint and the two numbered ones
(point the hub's endpoint URLs at https://127.0.0.1:PORT/epN). Checks the
headers each call must carry, the time token of the bearer-token request
and the bearer token of the authorised calls, and answers like the service.
The issued authentication texts and bearer tokens, the associated users and
the configuration live in the --state file (a test may write it between
requests). See peerbase.py for the script and the record.
"""
import json
import os
import secrets
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerbase  # noqa: E402
from peerbase import json_reply, time_token_matches  # noqa: E402

BASES = ("/ep0", "/ep1", "/ep2")

HEADERS = {
    "/device/getBearerToken": ["deviceID", "authenticationCode", "cipherType", "syncUnixTimeDivisor"],
    "/device/register": ["deviceID", "deviceType", "tokenId", "telegramId", "emailID", "cipherType",
                         "hblob", "softwareVersion", "hwSubscription"],
    "/device/oauth/addUser": ["bearerToken", "tokenId", "deviceID", "telegramId"],
    "/device/oauth/removeUser": ["bearerToken", "deviceID", "telegramId"],
    "/device/unregister": ["bearerToken", "deviceID", "telegramId"],
    "/device/oauth/getAssociatedUserTokens": ["deviceID", "bearerToken"],
    "/device/oauth/getConfigures": ["deviceID", "bearerToken"],
    "/device/oauth/updateInteractive": ["deviceID", "bearerToken"],
    "/device/oauth/webHook": ["deviceID", "bearerToken"],
    "/device/oauth/telegramChannel": ["deviceID", "bearerToken"],
}
# Headers that may be empty (an account without e-mail, a short hardware id).
MAY_BE_EMPTY = {"emailID", "hblob"}


def code(value, name="Ok"):
    return json_reply({"returnCode": value, "returnCodeName": name})


class Service:
    def __init__(self, args):
        self.args = args

    def load(self):
        try:
            with open(self.args.state) as source:
                state = json.load(source)
        except (OSError, ValueError):
            state = {}
        state.setdefault("authen", self.args.authen)
        state.setdefault("tokens", [])
        state.setdefault("users", [])
        state.setdefault("configures", [{"name": "returnCode", "desc": "", "type": "int", "value": "1"}])
        return state

    def save(self, state):
        temporary = self.args.state + ".tmp"
        with open(temporary, "w") as out:
            json.dump(state, out)
        os.rename(temporary, self.args.state)

    @staticmethod
    def check_headers(request, path, problems):
        for name in HEADERS[path]:
            value = request.headers.get(name)
            if value is None:
                problems.append("missing header " + name)
            elif value == "" and name not in MAY_BE_EMPTY:
                problems.append("empty header " + name)
        if request.method != "POST":
            problems.append("method " + request.method)
        if "authorization" in {name.lower() for name in request.headers}:
            problems.append("authorization header")

    @staticmethod
    def check_body(body, problems, entries):
        try:
            value = json.loads(body)
        except ValueError:
            problems.append("body not JSON")
            return
        if entries:
            if not isinstance(value, list) or not all(
                    isinstance(e, dict) and sorted(e) == ["desc", "name", "type", "value"]
                    and all(isinstance(v, str) for v in e.values()) for e in value):
                problems.append("body not an entry array")
        elif value != {}:
            problems.append("body not {}")

    def bearer_ok(self, request, state, problems):
        if request.headers.get("bearerToken", "") not in state["tokens"]:
            problems.append("bearer token")
            return False
        return True

    def handler(self, path):
        async def handle(request, body, problems):
            self.check_headers(request, path, problems)
            entries = path in ("/device/oauth/updateInteractive", "/device/oauth/webHook",
                               "/device/oauth/telegramChannel")
            self.check_body(body, problems, entries)
            state = self.load()
            try:
                return self.answer(path, request, state, problems)
            finally:
                self.save(state)
        return handle

    def answer(self, path, request, state, problems):
        headers = request.headers
        if path == "/device/getBearerToken":
            if headers.get("cipherType") != "SHA-256":
                problems.append("cipherType")
            if not state["authen"] or not time_token_matches(
                    state["authen"], headers.get("syncUnixTimeDivisor"), headers.get("authenticationCode", "")):
                problems.append("time token")
                return code(5, "Invalid authentication")
            token = "bt-" + secrets.token_hex(20)
            state["tokens"].append(token)
            return code(1, token)
        if path == "/device/register":
            if headers.get("cipherType") != "AES-128":
                problems.append("cipherType")
            state["authen"] = "au-" + secrets.token_hex(20)
            user = headers.get("telegramId", "")
            if user and not any(u["userId"] == user for u in state["users"]):
                state["users"].append({"userId": user, "name": "Owner of the hub", "role": "Owner"})
            return code(1, state["authen"])
        if not self.bearer_ok(request, state, problems):
            return code(3, "Invalid token")
        user = headers.get("telegramId", "")
        if path == "/device/oauth/addUser":
            if not any(u["userId"] == user for u in state["users"]):
                state["users"].append({"userId": user, "name": "User " + user, "role": "User"})
            return code(1)
        if path == "/device/oauth/removeUser":
            state["users"] = [u for u in state["users"] if u["userId"] != user]
            return code(1)
        if path == "/device/unregister":
            state["users"] = []
            state["tokens"] = []
            state["authen"] = ""
            return code(1)
        if path == "/device/oauth/getAssociatedUserTokens":
            return json_reply(state["users"])
        if path == "/device/oauth/getConfigures":
            return json_reply(state["configures"])
        if path == "/device/oauth/updateInteractive":
            return json_reply([])
        return code(1)


def main():
    parser = peerbase.base_arguments(__doc__)
    parser.add_argument("--state", required=True)
    parser.add_argument("--authen", default="", help="authentication text known from the start")
    args = parser.parse_args()
    service = Service(args)
    handlers = {}
    for base in BASES:
        for path in HEADERS:
            handlers[base + path] = service.handler(path)
    peerbase.Peer(args, handlers).run()


if __name__ == "__main__":
    main()
