"""The noisy line of zuvsim --chaos, written again from its description, so a
test can say which fault meets which byte of a seed's session, and what the
other end then gets.

Each direction draws once per byte crossing it. The k-th byte's draws come
from splitmix64 started at mix(seed' ^ mix(k)), where seed' is mix(SEED) on
the way to the device and mix(SEED ^ 0x5A17C0DE5A17C0DE) on the way to the
host: the first draw, as a fraction of 2**53, below RATE/1000 means a fault;
the next picks its kind by weight (flip 3, drop 2, duplicate 2, delay 1,
noise 2, and on the way to the host a lost reply 1); a flip then draws its
bit, a delay its microseconds (1 to 1,500,000), noise its count (1 to 8) and
its bytes.
"""

MASK = (1 << 64) - 1
GOLDEN = 0x9E3779B97F4A7C15
TO_HOST_SALT = 0x5A17C0DE5A17C0DE
KINDS = [("flip", 3), ("drop", 2), ("duplicate", 2), ("delay", 1), ("noise", 2), ("lost reply", 1)]


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


class Draws:
    def __init__(self, state):
        self.state = state

    def next(self):
        self.state = (self.state + GOLDEN) & MASK
        return mix(self.state)


def fault(seed, rate, to_host, k):
    """The fault that meets byte k (from 1) of a direction: None, or (kind, detail);
    detail is the bit mask of a flip, the microseconds of a delay, the bytes of noise."""
    base = mix(seed ^ TO_HOST_SALT) if to_host else mix(seed)
    d = Draws(mix(base ^ mix(k)))
    if (d.next() >> 11) * 2.0 ** -53 >= rate / 1000.0:
        return None
    kinds = [(k_, w) for k_, w in KINDS if to_host or k_ != "lost reply"]
    pick = d.next() % sum(w for _, w in kinds)
    for kind, weight in kinds:
        if pick < weight:
            break
        pick -= weight
    if kind == "flip":
        return kind, 1 << (d.next() % 8)
    if kind == "delay":
        return kind, 1 + d.next() % 1_500_000
    if kind == "noise":
        count = 1 + d.next() % 8
        return kind, bytes(d.next() & 0xFF for _ in range(count))
    return kind, None


def faults(seed, rate, to_host, count, first=1):
    """{k: fault} for the bytes first .. first + count - 1 that meet one."""
    found = {}
    for k in range(first, first + count):
        f = fault(seed, rate, to_host, k)
        if f:
            found[k] = f
    return found


def crossed(data, seed, rate, to_host, first=1):
    """What the other end gets of data, the bytes first .. of a direction; a lost
    reply loses all of data (one reply)."""
    out = bytearray()
    for i, b in enumerate(data):
        f = fault(seed, rate, to_host, first + i)
        if f is None or f[0] == "delay":
            out.append(b)
        elif f[0] == "flip":
            out.append(b ^ f[1])
        elif f[0] == "duplicate":
            out += bytes([b, b])
        elif f[0] == "noise":
            out += f[1] + bytes([b])
        elif f[0] == "lost reply":
            return b""
    return bytes(out)


def clean(seed, rate, to_host, count, first=1):
    """Whether no fault meets the bytes first .. first + count - 1."""
    return not faults(seed, rate, to_host, count, first)
