#!/usr/bin/env python3
"""Generates the benchmark workloads into a directory:
  echo/       one paragraph of 64 MiB of printable ASCII and line feeds
  jumps-N/    paragraph 1 raises value 0 of character 1 and jumps back to itself
              while it is below value 1 (= N)
  mixed/      ~300 paragraphs of 1-3 KiB of Italian-like text, some with CR LF line
              ends, some with a Ctrl-Z and text after it, visit and value sections,
              value changes and prints, and numbered choices answered from input.txt
              (20000 paragraph entries in all)
Usage: make_workloads.py DIR [jumps sizes...]"""
import os
import random
import struct
import sys


def header(count, version):
    return b"Talewise" + struct.pack("<i", count) + version


def adventure(names):
    entries = b"".join(n.encode().ljust(20, b"\0") + struct.pack("<i", 0) for n in names)
    return header(len(names), b".0001") + struct.pack("<i", 1) + entries


def characters(cast):
    return header(len(cast), b".0002") + b"".join(
        name.ljust(50, b"\0") + struct.pack("<i", len(v)) + struct.pack("<30i", *(v + [0] * (30 - len(v))))
        for name, v in cast)


def parameters(words):
    return header(len(words), b".0003") + b"".join(w + b"\0" + b" " * (49 - len(w)) for w in words)


def write_story(directory, names, cast, words, texts):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "main.adv"), "wb") as f:
        f.write(adventure(names))
    with open(os.path.join(directory, "chars.dat"), "wb") as f:
        f.write(characters(cast))
    with open(os.path.join(directory, "para.dat"), "wb") as f:
        f.write(parameters(words))
    for name, text in zip(names, texts):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(text)


def make_echo(directory):
    rng = random.Random(1)
    printable = bytes(range(0x20, 0x7F)).replace(b"^", b"")
    lines = [bytes(rng.choice(printable) for _ in range(rng.randint(0, 120))) + b"\n" for _ in range(4096)]
    block = b"".join(lines)
    size = 64 * 1024 * 1024
    text = (block * (size // len(block) + 1))[:size - 1] + b"\n"
    write_story(directory, ["echo.txt"], [], [], [text])


def make_jumps(directory, passes):
    write_story(directory, ["1"], [(b"Contatore", [0, passes])], [b"giri", b"meta"],
                [b"^ma001000001^(001000001001^j001@"])


WORDS = ("il la lo un una di da in con su per tra fra cavaliere strada bosco castello drago "
         "spada scudo notte giorno luce ombra fiume ponte torre porta chiave vecchio giovane "
         "cammina corre guarda ascolta trova perde apre chiude silenzio vento pioggia fuoco").split()
PARAGRAPHS = 300
ENTRIES = 20000


def italian_text(rng, size):
    out = []
    length = 0
    while length < size:
        sentence = " ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 14))).capitalize() + ". "
        if rng.random() < 0.2:
            sentence += "\n"
        out.append(sentence)
        length += len(sentence)
    return "".join(out)


def make_mixed(directory):
    rng = random.Random(7)
    names = ["%03d.txt" % (i + 1) for i in range(PARAGRAPHS)]
    texts = []
    for i in range(PARAGRAPHS):
        parts = [italian_text(rng, rng.randint(300, 900))]
        parts.append("^1Prima volta qui. ^~^2Seconda volta. ^~^dCi sei gia' stato molte volte.^~\n")
        if i % 2 == 0:
            parts.append("^V001001000Sei stremato.^@\n")
        else:
            parts.append("^>001000500Sei fortissimo.^@\n")
        parts.append(italian_text(rng, rng.randint(300, 900)))
        parts.append("^ma001000001Hai ^v001000 monete d'oro.\n")
        if i % 10 == 0:
            parts.append("^n001 conta la sua ^f000.\n")
        parts.append(italian_text(rng, rng.randint(200, 800)))
        targets = [rng.randint(1, PARAGRAPHS) for _ in range(3)]
        parts.append("\n1) avanti 2) indietro 3) aspetta\n^s3%03d%03d%03d" % tuple(targets))
        text = "".join(parts)
        if i % 5 == 1:
            text = text.replace("\n", "\r\n")
        data = text.encode()
        if i % 7 == 3:
            data += b"\x1aquesto testo non si vede mai ^j999"
        texts.append(data)
    write_story(directory, names, [(b"Viandante", [0, 1000000]), (b"Oste", [0, 0, 0])],
                [b"forza", b"fatica", b"oro"], texts)
    answers = "".join("%d\n" % rng.randint(0, 3) for _ in range(ENTRIES - 1))
    with open(os.path.join(directory, "input.txt"), "w") as f:
        f.write(answers)


def main():
    root = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [200000]
    make_echo(os.path.join(root, "echo"))
    for passes in sizes:
        make_jumps(os.path.join(root, "jumps-%d" % passes), passes)
    make_mixed(os.path.join(root, "mixed"))


if __name__ == "__main__":
    main()
