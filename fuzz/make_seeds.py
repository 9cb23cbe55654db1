#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: small stories built from the worked
examples of the script language. Run from the repository root:
python3 fuzz/make_seeds.py (the seeds are committed; rerun after changes)."""
import os
import struct

SEP = b"##\n"


def header(count, version):
    return b"Talewise" + struct.pack("<i", count) + version


def adventure(count, resume=1, visits=None):
    visits = visits or [0] * count
    entries = b"".join(str(i + 1).encode().ljust(20, b"\0") + struct.pack("<i", visits[i])
                       for i in range(count))
    return header(count, b".0001") + struct.pack("<i", resume) + entries


def characters(cast):
    records = b"".join(name.ljust(50, b"\0") + struct.pack("<i", len(vals)) +
                       struct.pack("<30i", *(vals + [0] * (30 - len(vals))))
                       for name, vals in cast)
    return header(len(cast), b".0002") + records


def parameters(words):
    return header(len(words), b".0003") + b"".join(w + b"\0" + b" " * (49 - len(w)) for w in words)


CAST = [(b"Eroe", [5, 3, 0, -1]), (b"Orco", [7, 3, 2147483647]), (b"Mago", [0, 0, 0, 0, 9])]
PARAMS = [b"forza", b"vita"]

STORIES = {
    "choice": ([b"Due vie.\n^s2002003", b"A^e", b"B^j001"], b"4\n-1\nx\n2 poi\n"),
    "choice3": ([b"^s3002003004", b"uno", b"due", b"tre"], b"0\n"),
    "choice0": ([b"^s0002", b"zero"], b"1\n0\n"),
    "visits": ([b"^1uno^~^2due^~^3tre^~^dmolte^~^j001"], b""),
    "selfjump": ([b"^2two^e~^1one^j001~"], b""),
    "values": ([b"^!001001002001si@^(001001002001a@^)002000001000b@^V001000005c@"
                b"^<001003000d@^>001003000e@"], b""),
    "characters": ([b"^n001 ^f000=^v001000^Mr001002003004^tr001002003004^ma001000001"
                    b"^v001000^ms001001005^mx001002003^Ma002002001000^6^v001000"], b""),
    "ends": ([b"x^j002y", b"a^eb^ec"], b""),
    "markers": ([b"^$1^$2^$3^$4^x^^^w^w^w^c^", b""], b"ab\n"),
    "crlf": ([b"riga\r\n^v001000\r\n\x1adopo^j002", b"mai"], b""),
    "valuejump": ([b"^r003004", b"", b"", b"", b"", b"", b"", b"", b"nove^r001003"], b""),
    "loop": ([b"^ma001000001^(001000001001^j001@fine"], b""),
}

os.makedirs("fuzz/corpus", exist_ok=True)
for name, (texts, typed) in STORIES.items():
    cast = CAST if name != "loop" else [(b"Contatore", [0, 50])]
    parts = [adventure(len(texts)), characters(cast), parameters(PARAMS), typed] + texts
    with open(os.path.join("fuzz/corpus", name), "wb") as f:
        f.write(SEP.join(parts))
