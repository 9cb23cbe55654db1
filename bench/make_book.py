#!/usr/bin/env python3
"""Generates a gamebook in the usual style, for the explorer's benchmark.

The hero (character 1) has stamina 0..20 (resistenza), gold 0..30 (oro), a red
and a blue key, and a potion; with --extra also experience, days and fame,
which are only raised and shown. Paragraph 1 starts the adventure and the
last one is the victory. In between, each paragraph is one of:
  fight     the enemy (character 2) gets its stamina anew, then rounds of a
            die loop: a roll of 4 or more hurts the enemy, 3 or less the hero;
            the hero dies below 1 (a death paragraph), the enemy is beaten below 1
  treasure  a first-visit section with gold (at most 30)
  fountain  a first-visit section that gives back stamina (at most 20)
  key       a first-visit section with a key
  door      a door that opens only with a key
  shop      a potion for 10 gold, offered while the hero has none
  rest      the potion drunk when stamina is low, if the hero has one
each followed by a choice of two or three ways on, mostly forward, and now
and then back (a fork that leads back). With --descriptions every paragraph
but the last also opens with text for the first visit, the second and the
later ones (sections that only show text). The options add text and values
without drawing from the generator, so the same seed gives the same book
underneath. Usage:
  make_book.py DIR PARAGRAPHS SEED [--extra] [--descriptions]"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_workloads  # noqa: E402

STAMINA, GOLD, RED, BLUE, POTION, EXPERIENCE, DAYS, FAME = 1, 2, 3, 4, 5, 6, 7, 8
WORDS = [b"dado", b"resistenza", b"oro", b"chiave_rossa", b"chiave_blu", b"pozione",
         b"esperienza", b"giorni", b"fama"]


def value(character, index):
    return b"%03d%03d" % (character, index)


DESCRIPTION = b"^1Arrivi qui per la prima volta.^~^2Ci torni.^~^dConosci ormai questo posto.^~"


def book(count, seed, extra, descriptions=False):
    rng = random.Random(seed)
    death = count + 1
    texts = {}
    kinds = ["fight", "treasure", "fountain", "key", "door", "shop", "rest", "plain"]
    weights = [4, 2, 2, 1, 1, 1, 1, 3]
    # Paragraphs count + 1 and count + 2: death, and each fight's round
    # paragraphs after them.
    extra_paragraphs = []

    def new_paragraph(text):
        extra_paragraphs.append(text)
        return death + len(extra_paragraphs)

    for p in range(1, count + 1):
        if p == count:
            texts[p] = b"Hai vinto: la torre e' tua." + (b" Esperienza ^v" + value(1, EXPERIENCE) if extra else b"")
            continue
        forward = sorted({min(count, p + rng.randint(1, 3)) for _ in range(rng.choice([2, 2, 3]))})
        if p > 4 and rng.random() < 0.12:
            forward.append(p - rng.randint(2, 4))
        ways = b"^s%d" % len(forward) + b"".join(b"%03d" % t for t in forward)
        kind = "plain" if p == 1 else rng.choices(kinds, weights)[0]
        head = b"Paragrafo %d. " % p
        if descriptions:
            head += DESCRIPTION
        if extra:
            head += b"^ma" + value(1, DAYS) + b"001Giorno ^v" + value(1, DAYS) + b". "
        if kind == "fight":
            enemy = rng.randint(3, 8)
            after = new_paragraph(b"Il nemico e' vinto.^ma" + value(1, EXPERIENCE) + b"001" + ways
                                  if extra else b"Il nemico e' vinto." + ways)
            round_text = (b"Tiri il dado.^6^>" + value(1, 0) + b"003Colpisci.^ms" + value(2, STAMINA) + b"002^@"
                          b"^<" + value(1, 0) + b"004Ti ferisce.^ms" + value(1, STAMINA) + b"002^@"
                          b"^<" + value(1, STAMINA) + b"001^j%03d^@" % death +
                          b"^<" + value(2, STAMINA) + b"001^j%03d^@" % after)
            round_paragraph = new_paragraph(b"")
            extra_paragraphs[round_paragraph - death - 1] = round_text + b"^j%03d" % round_paragraph
            texts[p] = head + b"Un nemico ti sbarra la strada.^mr" + value(2, STAMINA) + b"%03d" % enemy + \
                b"^j%03d" % round_paragraph
        elif kind == "treasure":
            gold = rng.choice([5, 10])
            texts[p] = head + b"^1Trovi %d monete.^<" % gold + value(1, GOLD) + b"%03d^ma" % (31 - gold) + \
                value(1, GOLD) + b"%03d^@^~" % gold + ways
        elif kind == "fountain":
            texts[p] = head + b"^1Bevi alla fonte.^<" + value(1, STAMINA) + b"017^ma" + value(1, STAMINA) + \
                b"004^@^~" + ways
        elif kind == "key":
            key = rng.choice([RED, BLUE])
            texts[p] = head + b"^1Trovi una chiave.^mr" + value(1, key) + b"001^~" + ways
        elif kind == "door":
            key = rng.choice([RED, BLUE])
            beyond = min(count, p + rng.randint(3, 6))
            texts[p] = head + b"Una porta chiusa.^V" + value(1, key) + b"001La chiave gira.^s2%03d%03d^@" % (
                beyond, forward[0]) + ways
        elif kind == "shop":
            bought = new_paragraph(b"Compri la pozione.^ms" + value(1, GOLD) + b"010^mr" + value(1, POTION) +
                                   b"001^j%03d" % forward[0])
            texts[p] = head + b"Un mercante.^>" + value(1, GOLD) + b"009^V" + value(1, POTION) + b"000" \
                b"Una pozione per 10 monete?^s2%03d%03d^@" % (bought, forward[0]) + ways
        elif kind == "rest":
            drunk = new_paragraph(b"Bevi la pozione.^ma" + value(1, STAMINA) + b"006^mr" + value(1, POTION) +
                                  b"000^j%03d" % forward[0])
            texts[p] = head + b"Riposi.^V" + value(1, POTION) + b"001Bevi la pozione?^s2%03d%03d^@" % (
                drunk, forward[0]) + ways
        else:
            texts[p] = head + (b"La fama ti precede: ^v" + value(1, FAME) + b". ^ma" + value(1, FAME) + b"001"
                               if extra and rng.random() < 0.3 else b"La strada continua.") + ways
    texts[death] = b"Sei morto."
    ordered = [texts[p] for p in range(1, count + 1)] + [texts[death]] + extra_paragraphs
    names = ["%03d.txt" % n for n in range(1, len(ordered) + 1)]
    cast = [(b"Eroe", [0, 12, 0, 0, 0, 0, 0, 0, 0]), (b"Nemico", [0, 0])]
    return names, cast, ordered


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(arguments) != 3:
        raise SystemExit(__doc__)
    directory, count, seed = arguments[0], int(arguments[1]), int(arguments[2])
    names, cast, texts = book(count, seed, "--extra" in sys.argv, "--descriptions" in sys.argv)
    make_workloads.write_story(directory, names, cast, WORDS, texts)


if __name__ == "__main__":
    main()
