"""An independent model of the story player, used by the benchmark to check
the output and the final files of a workload before it is timed. It follows
the documented behaviour of the script (no die, pause or clear: the
workloads use none) and keeps the data files as byte arrays."""
import struct


class Story:
    def __init__(self, directory):
        self.directory = directory
        self.adventure = bytearray(open(directory + "/main.adv", "rb").read())
        self.characters = bytearray(open(directory + "/chars.dat", "rb").read())
        self.parameters = open(directory + "/para.dat", "rb").read()

    def entry_offset(self, n):
        return 21 + (n - 1) * 24

    def value(self, c, k):
        at = 17 + (c - 1) * 174 + 54 + 4 * k
        return struct.unpack_from("<i", self.characters, at)[0]

    def set_value(self, c, k, v):
        v = (v + 2 ** 31) % 2 ** 32 - 2 ** 31
        struct.pack_into("<i", self.characters, 17 + (c - 1) * 174 + 54 + 4 * k, v)

    def name(self, c):
        raw = self.characters[17 + (c - 1) * 174:17 + (c - 1) * 174 + 50]
        return bytes(raw.split(b"\0")[0])

    def parameter(self, p):
        return self.parameters[17 + p * 50:17 + p * 50 + 50].split(b"\0")[0]


def run(directory, typed):
    story = Story(directory)
    typed = typed.encode()
    cursor = 0

    def read_answer():
        """White space is skipped, then an optional sign and digits; the rest
        of the line is discarded. None at end of input, -1 for no number."""
        nonlocal cursor
        while cursor < len(typed) and typed[cursor] in b" \t\n\r\v\f":
            cursor += 1
        if cursor == len(typed):
            return None
        start = cursor
        if typed[cursor] in b"+-":
            cursor += 1
        digits = cursor
        while cursor < len(typed) and typed[cursor] in b"0123456789":
            cursor += 1
        number = int(typed[start:cursor]) if cursor > digits else -1
        end = typed.find(b"\n", cursor)
        cursor = len(typed) if end < 0 else end + 1
        return number if -2 ** 31 <= number < 2 ** 31 else -1
    out = bytearray()
    version = story.adventure[12:17].split(b"\0")[0]
    out += b"Created with Talewise ver. " + version + b"\n"
    current = struct.unpack_from("<i", story.adventure, 17)[0]
    nesting = 1
    while True:
        struct.pack_into("<i", story.adventure, 17, current)
        at = story.entry_offset(current)
        visits = struct.unpack_from("<i", story.adventure, at + 20)[0] + 1
        struct.pack_into("<i", story.adventure, at + 20, visits)
        name = bytes(story.adventure[at:at + 20]).split(b"\0")[0].decode()
        data = open(directory + "/" + name, "rb").read().split(b"\x1a")[0].replace(b"\r", b"")
        pos = 0

        def byte():
            nonlocal pos
            if pos >= len(data):
                return None
            pos += 1
            return data[pos - 1]

        def field():
            return int(bytes(byte() for _ in range(3)))

        def skip(marker):
            while True:
                b = byte()
                if b is None or b == marker:
                    return

        jump = None
        while jump is None:
            b = byte()
            if b is None:
                break
            if b != ord("^"):
                out.append(b)
                continue
            letter = chr(byte())
            if letter == "j":
                jump = field()
            elif letter == "s":
                count = byte() - ord("0")
                while True:
                    out += b"\nScelta: "
                    answer = read_answer()
                    if answer is None:
                        return out, story
                    if 0 <= answer <= count:
                        break
                pos += 3 * (max(answer, 1) - 1)
                jump = field()
            elif letter == "e":
                nesting -= 1
                if nesting == 0:
                    return out, story
            elif letter in "123d":
                shown = visits > 3 if letter == "d" else visits == int(letter)
                if not shown:
                    skip(ord("~"))
            elif letter in "V<>":
                c, k, lit = field(), field(), field()
                v = story.value(c, k)
                shown = {"V": v == lit, "<": v < lit, ">": v > lit}[letter]
                if not shown:
                    skip(ord("@"))
            elif letter == "m":
                op = chr(byte())
                c, k, lit = field(), field(), field()
                v = story.value(c, k)
                story.set_value(c, k, {"a": v + lit, "s": v - lit, "r": lit}[op])
            elif letter == "v":
                out += str(story.value(field(), field())).encode()
            elif letter == "n":
                out += story.name(field())
            elif letter == "f":
                out += story.parameter(field())
        if jump is None:
            return out, story
        nesting += 1
        current = jump
