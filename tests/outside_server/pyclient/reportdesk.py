"""A client of the report desk daemon written from docs/WIRE.md and docs/SERVER.md alone:
variant encoding, frames, HELLO with a ticket, CALL and its replies."""
import base64
import hashlib
import hmac
import socket
import struct
import time

import msgpack

EXT_NULL, EXT_DATE, EXT_INT8, EXT_UINT8, EXT_INT16, EXT_UINT16, EXT_UINT32, EXT_INT64 = range(1, 9)


class Null:
    """The Null variant (distinct from Empty, which is None)."""

    def __eq__(self, other):
        return isinstance(other, Null)


class Date:
    """A date: days since 1899-12-30, the fraction being the time of day."""

    def __init__(self, days):
        self.days = float(days)

    def __eq__(self, other):
        return isinstance(other, Date) and other.days == self.days

    def __repr__(self):
        return "Date(%r)" % self.days


class Int:
    """An integer of a kind other than Int32: 'Int8', 'UInt8', 'Int16', 'UInt16', 'UInt32', 'Int64'."""

    CODES = {"Int8": (EXT_INT8, ">b"), "UInt8": (EXT_UINT8, ">B"), "Int16": (EXT_INT16, ">h"),
             "UInt16": (EXT_UINT16, ">H"), "UInt32": (EXT_UINT32, ">I"), "Int64": (EXT_INT64, ">q")}

    def __init__(self, kind, value):
        self.kind, self.value = kind, value

    def __eq__(self, other):
        return isinstance(other, Int) and (other.kind, other.value) == (self.kind, self.value)


class VArray:
    """A variant array: bounds [(low, high)] per dimension (one or two), elements in storage
    order (first index fastest)."""

    def __init__(self, bounds, elements):
        self.bounds = list(bounds)
        self.elements = list(elements)

    @staticmethod
    def of(values, low=0):
        values = list(values)
        return VArray([(low, low + len(values) - 1)], values)

    def __getitem__(self, i):
        low = self.bounds[0][0]
        return self.elements[i - low]

    def __len__(self):
        return len(self.elements)

    def __repr__(self):
        return "VArray(%r, %r)" % (self.bounds, self.elements)


def _ext(obj):
    if isinstance(obj, Null):
        return msgpack.ExtType(EXT_NULL, b"")
    if isinstance(obj, Date):
        return msgpack.ExtType(EXT_DATE, struct.pack(">d", obj.days))
    if isinstance(obj, Int):
        code, fmt = Int.CODES[obj.kind]
        return msgpack.ExtType(code, struct.pack(fmt, obj.value))
    raise TypeError("not a variant: %r" % (obj,))


def _plain(v):
    """The tree as msgpack takes it: arrays become [dims, bounds..., elements...]."""
    if v is None or isinstance(v, (bool, str, bytes, float)):
        return v
    if isinstance(v, int):
        if not -2**31 <= v < 2**31:
            raise ValueError("Int32 out of range; use Int('Int64', ...)")
        return v
    if isinstance(v, VArray):
        head = [len(v.bounds)]
        for low, high in v.bounds:
            head += [low, high]
        return head + [_plain(e) for e in v.elements]
    if isinstance(v, (list, tuple)):
        return _plain(VArray.of(v))
    return _ext(v)


def pack(v):
    return msgpack.packb(_plain(v), use_bin_type=True, default=_ext)


def _ext_hook(code, data):
    if code == EXT_NULL:
        return Null()
    if code == EXT_DATE:
        return Date(struct.unpack(">d", data)[0])
    for kind, (c, fmt) in Int.CODES.items():
        if c == code:
            return Int(kind, struct.unpack(fmt, data)[0])
    raise ValueError("unknown extension %d" % code)


def _tree(v):
    if isinstance(v, list):
        dims = v[0]
        bounds = [(v[1 + 2 * d], v[2 + 2 * d]) for d in range(dims)]
        return VArray(bounds, [_tree(e) for e in v[1 + 2 * dims:]])
    return v


def unpack(data):
    return _tree(msgpack.unpackb(data, raw=False, ext_hook=_ext_hook, strict_map_key=False))


def issue_ticket(secret, user, company, lifetime=3600):
    """KT1.<user>.<company>.<expires>.<mac> as docs/WIRE.md describes it."""
    def b64(text):
        return base64.urlsafe_b64encode(text.encode()).decode().rstrip("=")
    body = "KT1.%s.%s.%d" % (b64(user), b64(company), int(time.time()) + lifetime)
    mac = hmac.new(secret.encode(), body.encode(), hashlib.sha256).hexdigest()
    return body + "." + mac


class Fault(Exception):
    def __init__(self, message, code):
        super().__init__("%s (fault %d)" % (message, code))
        self.code = code


class Connection:
    def __init__(self, host, port, prog_id, ticket, timeout=30):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        reply = self.exchange(["HELLO", 1, prog_id, ticket])
        if reply[0] != "WELCOME":
            raise RuntimeError("no WELCOME: %r" % (reply,))
        self.class_name, self.max_frame = reply[2], reply[3]

    def send(self, message):
        data = pack(message)
        self.sock.sendall(struct.pack(">I", len(data)) + data)

    def _read(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise ConnectionError("connection closed")
            out += chunk
        return out

    def receive(self):
        (n,) = struct.unpack(">I", self._read(4))
        reply = unpack(self._read(n))
        elements = reply.elements
        if elements[0] == "FAULT":
            raise Fault(elements[1], elements[2])
        return elements

    def exchange(self, message):
        self.send(message)
        return self.receive()

    def call(self, name, *args, by_ref=()):
        reply = self.exchange(["CALL", name, 0, VArray.of(args), VArray.of(list(by_ref))])
        return reply[1], reply[2].elements

    def close(self):
        self.sock.close()
