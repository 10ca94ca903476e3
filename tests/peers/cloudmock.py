#!/usr/bin/python3
"""Mock of the cloud's device-manager and web-API-token REST service.

Checks every request against what the hub must send (headers, bodies, bearer
token, time-token hashes) and answers like the cloud. The account, the issued
tokens and the registered device live in the --state file, so a second
instance (the alternate endpoint) shares them. The time-token divisor the hub
must use is the state's "divisor" (the hub's item 216), --divisor until a test
stores one. The node list holds an empty node id and is not sorted: the hub
registers on the first non-empty node id in order ("node-7"). See peerbase.py
for the script and the record.
"""
import json
import os
import secrets
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerbase  # noqa: E402
from peerbase import json_reply, time_token_matches  # noqa: E402

REGISTER_KEYS = [
    "customDeviceName", "deviceBluetoothAddress", "deviceCapabilitiesB64", "deviceIMEINumber",
    "deviceMACAddress", "deviceModel", "deviceSerialNumber", "deviceZigbeeAddress",
    "deviceZwaveAddress", "emailID", "factoryDeviceID", "manufacturerID", "nodeID",
]
NODES = [{"nodeID": "node-9", "nodeName": "Node Nine"}, {"nodeID": "", "nodeName": "Nobody"},
         {"nodeID": "node-7", "nodeName": "Node Seven"}]
NODE_ID = "node-7"
NOTIFY_KEYS = {
    "/DeviceManager/deviceSendEmail": [
        "deviceID", "emailAttachmentB64", "emailBodyB64", "emailID", "emailSubject",
        "nodeAccessTokenHash", "nodeAccessTokenHashType", "recipientEmailList"],
    "/DeviceManager/deviceNotifySMS": [
        "deviceID", "emailID", "messageNotify", "nodeAccessTokenHash", "nodeAccessTokenHashType",
        "phoneNumbersList"],
}


class Cloud:
    def __init__(self, args):
        self.args = args

    # State shared by the instances (one request at a time from the hub).
    def load(self):
        try:
            with open(self.args.state) as source:
                return json.load(source)
        except (OSError, ValueError):
            return {}

    def save(self, state):
        temporary = self.args.state + ".tmp"
        with open(temporary, "w") as out:
            json.dump(state, out)
        os.rename(temporary, self.args.state)

    def state(self):
        state = self.load()
        state.setdefault("email", self.args.email)
        state.setdefault("password", self.args.password)
        state.setdefault("access", "")
        state.setdefault("refresh", "")
        state.setdefault("deviceId", "")
        state.setdefault("nodeAccessToken", "")
        state.setdefault("expireInMS", 3600000)
        state.setdefault("divisor", self.args.divisor)
        return state

    def issue_tokens(self, state):
        state["access"] = "acc-" + secrets.token_hex(12)
        state["refresh"] = "ref-" + secrets.token_hex(12)
        return {"returnCode": 1, "returnCodeName": "Ok", "accessWebApiToken": state["access"],
                "refreshWebApiToken": state["refresh"], "webApiTokenExpireInMS": state["expireInMS"]}

    # Checks; each appends what it finds wrong.
    @staticmethod
    def expect(problems, headers, name, value):
        if headers.get(name) != value:
            problems.append("header %s is %r, expected %r" % (name, headers.get(name), value))

    def bearer_ok(self, request, state, problems):
        if not state["access"] or request.headers.get("Authorization") != "Bearer " + state["access"]:
            problems.append("bearer token refused")
            return False
        return True

    def device_ok(self, request, state, problems, secret_key="nodeAccessToken",
                  hash_type="nodeAccessTokenHashType", hash_name="nodeAccessTokenHash"):
        headers = request.headers
        self.expect(problems, headers, "emailID", state["email"])
        self.expect(problems, headers, "deviceID", state["deviceId"])
        self.expect(problems, headers, hash_type, "SHA-256")
        if not time_token_matches(state[secret_key], headers.get("syncUnixTimeDivisor"),
                                  headers.get(hash_name, ""), state["divisor"]):
            problems.append("%s does not match" % hash_name)

    @staticmethod
    def body_keys(body, keys, problems):
        try:
            data = json.loads(body)
        except ValueError:
            problems.append("body is not JSON")
            return {}
        if not isinstance(data, dict) or sorted(data) != sorted(keys):
            problems.append("body members %s, expected %s" % (sorted(data) if isinstance(data, dict) else data, keys))
            return {}
        if list(data) != keys:
            problems.append("body members out of order: %s" % list(data))
        for key, value in data.items():
            if not isinstance(value, str):
                problems.append("body member %s is not a string" % key)
        return data

    # Paths
    async def web_api_token(self, request, body, problems):
        state = self.state()
        if (request.headers.get("emailID") != state["email"]
                or request.headers.get("userPassword") != state["password"]):
            problems.append("account refused")
            return json_reply({"returnCode": 62, "returnCodeName": "InvalidAuthPass"})
        reply = self.issue_tokens(state)
        self.save(state)
        return json_reply(reply)

    async def refresh_token(self, request, body, problems):
        state = self.state()
        self.expect(problems, request.headers, "emailID", state["email"])
        self.expect(problems, request.headers, "deviceID", state["deviceId"])
        self.expect(problems, request.headers, "refreshTokenHashType", "SHA-256")
        if not time_token_matches(state["refresh"], request.headers.get("syncUnixTimeDivisor"),
                                  request.headers.get("refreshTokenHash", ""), state["divisor"]):
            problems.append("refreshTokenHash does not match")
        if request.headers.get("Authorization") != "Bearer " + state["access"]:
            problems.append("bearer token refused")
        if problems:
            return json_reply({"returnCode": 62, "returnCodeName": "InvalidAuthPass"})
        reply = self.issue_tokens(state)
        self.save(state)
        return json_reply(reply)

    async def nodes(self, request, body, problems):
        state = self.state()
        self.expect(problems, request.headers, "emailID", state["email"])
        self.expect(problems, request.headers, "userPassword", state["password"])
        if not self.bearer_ok(request, state, problems) or problems:
            return json_reply({"returnCode": 62, "returnCodeName": "InvalidAuthPass"})
        return json_reply({"nodesList": NODES, "returnCode": 1, "returnCodeName": "Ok"})

    async def register(self, request, body, problems):
        state = self.state()
        self.expect(problems, request.headers, "Content-Type", "application/json")
        bearer = self.bearer_ok(request, state, problems)
        data = self.body_keys(body, REGISTER_KEYS, problems)
        if data.get("emailID") not in (None, state["email"]):
            problems.append("body emailID differs from the account")
        if data and data.get("nodeID") != NODE_ID:
            problems.append("body nodeID is %r, expected %r" % (data.get("nodeID"), NODE_ID))
        if not bearer:
            return json_reply({"configs": [{"name": "returnCode", "desc": "", "type": "int", "value": "62"}]})
        state["deviceId"] = "dev-" + secrets.token_hex(6)
        state["nodeAccessToken"] = "nat-" + secrets.token_hex(12)
        state["refresh"] = "ref-" + secrets.token_hex(12)
        self.save(state)
        own = self.args.own_url
        alt = self.args.alt_url or own
        values = {
            "returnCode": "1", "emailID": state["email"], "nodeId": data.get("nodeID", ""),
            "username": "Owner", "userRole": "Owner", "userType": "1", "userSubscriptionType": "2",
            "userRegisteredDay": "2026-01-01", "deviceRegisteredDay": "2026-12-13",
            "deviceID": state["deviceId"], "nodeAccessToken": state["nodeAccessToken"],
            "zpcUserStatusRestfulEndpoint1": alt, "zpcUserStatusRestfulEndpoint2": own,
            "zpcRestfulEndpoint1": alt, "zpcRestfulEndpoint2": own,
            "zpcWSEndpoint1": "wss://127.0.0.1:1/ws1", "zpcWSEndpoint2": "wss://127.0.0.1:1/ws2",
            "deviceToTelegramBotEndpoint1": own + "/tg1", "deviceToTelegramBotEndpoint2": own + "/tg2",
            "refreshWebApiToken": state["refresh"], "alwaysConnect": "2",
            "quorNodeControllerVersion": "1.0",
        }
        return json_reply({"configs": [{"name": k, "desc": "", "type": "string", "value": v}
                                       for k, v in values.items()]})

    async def main_status(self, request, body, problems):
        state = self.state()
        if not self.bearer_ok(request, state, problems):
            return web_status(401)
        self.device_ok(request, state, problems)
        if problems:
            return json_reply({"returnCode": 62})
        return json_reply({"returnCode": 1, "userStatus": 7, "deviceStatus": 7, "username": "Owner",
                           "quorConfigId": state.get("configId", "cfg-1")})

    async def configs(self, request, body, problems):
        state = self.state()
        self.bearer_ok(request, state, problems)
        self.device_ok(request, state, problems)
        if problems:
            return json_reply({"configs": [{"name": "returnCode", "desc": "", "type": "int", "value": "62"}]})
        return json_reply({"configs": [
            {"name": "returnCode", "desc": "", "type": "int", "value": "1"},
            {"name": "devicePollingNodePeriod", "desc": "", "type": "int", "value": "60000"},
        ]})

    async def unregister(self, request, body, problems):
        state = self.state()
        self.bearer_ok(request, state, problems)
        self.device_ok(request, state, problems)
        if problems:
            return json_reply({"returnCode": 62})
        state["deviceId"] = ""
        self.save(state)
        return json_reply({"returnCode": 1, "returnCodeName": "Ok"})

    async def notify(self, request, body, problems):
        state = self.state()
        self.expect(problems, request.headers, "Content-Type", "application/json")
        self.bearer_ok(request, state, problems)
        data = self.body_keys(body, NOTIFY_KEYS[request.path], problems)
        if data:
            if data["emailID"] != state["email"] or data["deviceID"] != state["deviceId"]:
                problems.append("body account or device differs")
            if data["nodeAccessTokenHashType"] != "SHA-256" or not time_token_matches(
                    state["nodeAccessToken"], request.headers.get("syncUnixTimeDivisor"),
                    data["nodeAccessTokenHash"], state["divisor"]):
                problems.append("nodeAccessTokenHash does not match")
        if problems:
            return json_reply({"returnCode": 62})
        return json_reply({"returnCode": 1, "returnCodeName": "Ok"})

    async def plain_ok(self, request, body, problems):
        return json_reply({"returnCode": 1, "returnCodeName": "Ok"})


def web_status(status):
    from aiohttp import web
    return web.Response(status=status, text="")


def main():
    parser = peerbase.base_arguments(__doc__)
    parser.add_argument("--state", required=True)
    parser.add_argument("--email", default="owner@example.test")
    parser.add_argument("--password", default="")
    parser.add_argument("--own-url", default="", help="URL of this instance, for the endpoint replies")
    parser.add_argument("--alt-url", default="", help="URL of the alternate instance")
    parser.add_argument("--divisor", type=int, default=3600,
                        help="time-token divisor expected while the state names none")
    args = parser.parse_args()
    cloud = Cloud(args)
    handlers = {
        "/WebApiToken/deviceGetWebApiToken": cloud.web_api_token,
        "/WebApiToken/deviceRefreshWebApiToken": cloud.refresh_token,
        "/DeviceManager/deviceGetNodesByEmail": cloud.nodes,
        "/DeviceManager/userRegisterDevice": cloud.register,
        "/DeviceManager/deviceGetMainStatus": cloud.main_status,
        "/DeviceManager/deviceGetConfigs": cloud.configs,
        "/DeviceManager/userUnregisterDevice": cloud.unregister,
        "/DeviceManager/deviceSendEmail": cloud.notify,
        "/DeviceManager/deviceNotifySMS": cloud.notify,
        "/DeviceManager/deviceGetUserInfoByEmail": cloud.plain_ok,
        "/DeviceManager/deviceUpdateCapability": cloud.plain_ok,
    }
    peerbase.Peer(args, handlers).run()


if __name__ == "__main__":
    main()
