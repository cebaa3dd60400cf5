"""Intel HEX records for the Python runners and tests, read by
python3-intelhex, the reader that is not ours: the data a file's records put
at each address, to hold against what zuvsim's boot loader kept.

    data_only(loaded(record_lines(open(path, "rb").read())))
"""

import io

BOM = b"\xef\xbb\xbf"


def record_lines(data):
    """The record lines of a file's bytes, as the boot loader is to get them."""
    text = data[len(BOM):] if data.startswith(BOM) else data
    return [line.rstrip(b"\r") for line in text.split(b"\n") if line.startswith(b":")]


def loaded(lines):
    """{address: byte} as python3-intelhex reads the records. Where two
    records load the same address, the later one's byte stands, as on the
    device that writes them in order. (intelhex is imported here: the
    runners that only want record_lines() run under any python3.)"""
    from intelhex import AddressOverlapError, IntelHex

    text = b"\n".join(lines).decode("ascii") + "\n"
    ih = IntelHex()
    try:
        ih.loadhex(io.StringIO(text))
        return ih.todict()
    except AddressOverlapError:
        pass
    merged, base = IntelHex(), ""
    for line in lines:
        line = line.decode("ascii")
        kind = line[7:9]
        if kind in ("02", "04"):
            base = line
        elif kind == "00":
            piece = IntelHex()
            piece.loadhex(io.StringIO(base + "\n" + line + "\n:00000001FF\n"))
            merged.merge(piece, overlap="replace")
    return merged.todict()


def data_only(image):
    """The bytes of an image that loaded() read, without its start address."""
    return {a: b for a, b in image.items() if isinstance(a, int)}
