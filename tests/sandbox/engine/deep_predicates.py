#!/usr/bin/env python3
"""Generates a table and a machine-made WHERE clause of a given depth, and answers it independently.

Usage: deep_predicates.py DEPTH MIN_LENGTH SEED
Prints JSON: {"setup": T-SQL batch, "predicate": text, "ids": [ids the predicate keeps, ascending],
"rejected": how many rows it is false for (neither true nor unknown)}.

The predicate nests groups DEPTH deep; each group mixes AND and OR without parentheses, with NOT before
some terms, over int, decimal, varchar and NULL-able columns. Terms are added to groups until the text
is at least MIN_LENGTH characters. Answers follow the server's rules: NOT before AND before OR,
three-valued logic with NULL, strings compared without case and trailing blanks.
"""
import json
import random
import sys
from decimal import Decimal


def rows(rng):
    out = []
    words = ["ab", "AB", "abc", "b", "ab  ", "zz", "Ab", None]
    for rid in range(1, 61):
        i = rng.choice([None, 0, 1, 2, 3, 4, 5, 7, 10])
        d = rng.choice([None, Decimal("0.50"), Decimal("1.25"), Decimal("2.00"), Decimal("2.75"), Decimal("3.00"), Decimal("-1.10")])
        s = rng.choice(words)
        n = rng.choice([None, None, 1, 2])
        out.append({"id": rid, "i": i, "d": d, "s": s, "n": n})
    return out


def lit(v):
    if v is None:
        return "NULL"
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    return str(v)


def norm(s):
    return s.rstrip(" ").lower()


def cmp(a, op, b):
    if a is None or b is None:
        return None
    if isinstance(a, str):
        a, b = norm(a), norm(b)
    return {"=": a == b, "<>": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op]


def leaf(rng):
    """A (text, evaluate(row)) pair."""
    kind = rng.randrange(9)
    if kind == 0:
        op = rng.choice(["=", "<>", "<", ">", "<=", ">="])
        v = rng.choice([0, 1, 2, 3, 5])
        return f"i {op} {v}", lambda r: cmp(r["i"], op, v)
    if kind == 1:
        op = rng.choice(["=", "<>", "<", ">", "<=", ">="])
        v = rng.choice(["1.25", "2", "2.5", "0.50", "3.00"])
        return f"d {op} {v}", lambda r: cmp(r["d"], op, Decimal(v))
    if kind == 2:
        op = rng.choice(["=", "<>"])
        v = rng.choice(["ab", "AB ", "b", "zz"])
        return f"s {op} {lit(v)}", lambda r: cmp(r["s"], op, v)
    if kind == 3:
        neg = rng.random() < 0.4
        return f"n IS {'NOT ' if neg else ''}NULL", lambda r: (r["n"] is not None) if neg else (r["n"] is None)
    if kind == 4:
        vals = rng.sample([0, 1, 2, 3, 4, 5, 7], 3)
        neg = rng.random() < 0.3

        def ev(r):
            if r["i"] is None:
                return None
            found = r["i"] in vals
            return not found if neg else found
        return f"i {'NOT ' if neg else ''}IN ({', '.join(map(str, vals))})", ev
    if kind == 5:
        lo, hi = sorted(rng.sample([0, 1, 2, 3, 4, 6], 2))

        def ev(r):
            return None if r["i"] is None else lo <= r["i"] <= hi
        return f"i BETWEEN {lo} AND {hi}", ev
    if kind == 6:
        lo, hi = sorted(rng.sample(["0.5", "1.25", "2.00", "2.75"], 2), key=Decimal)

        def ev(r):
            return None if r["d"] is None else Decimal(lo) <= r["d"] <= Decimal(hi)
        return f"d BETWEEN {lo} AND {hi}", ev
    if kind == 7:
        op = rng.choice(["=", "<>", "<", ">="])
        return f"i {op} d", lambda r: cmp(r["i"], op, r["d"])
    op = rng.choice(["=", ">"])
    return f"n {op} i", lambda r: cmp(r["n"], op, r["i"])


def lnot(v):
    return None if v is None else not v


def land(values):
    if any(v is False for v in values):
        return False
    return None if any(v is None for v in values) else True


def lor(values):
    if any(v is True for v in values):
        return True
    return None if any(v is None for v in values) else False


class Group:
    """Terms joined by AND and OR as written, without parentheses between them."""

    def __init__(self, terms, ops):
        self.terms, self.ops = terms, ops  # terms: (text, evaluate); ops: "AND" | "OR" between them

    def text(self):
        out = self.terms[0][0]
        for op, term in zip(self.ops, self.terms[1:]):
            out += f" {op} {term[0]}"
        return out

    def evaluate(self, r):
        # NOT is part of each term; AND binds before OR
        runs, current = [], [self.terms[0][1](r)]
        for op, term in zip(self.ops, self.terms[1:]):
            if op == "OR":
                runs.append(current)
                current = []
            current.append(term[1](r))
        runs.append(current)
        return lor([land(run) for run in runs])


def maybe_not(rng, term):
    if rng.random() < 0.2:
        text, ev = term
        return f"NOT {text}", lambda r: lnot(ev(r))
    return term


def build(rng, depth, groups):
    """A group nesting `depth` groups below it; every group made is appended to `groups`."""
    terms = [maybe_not(rng, leaf(rng)) for _ in range(rng.randrange(1, 3))]
    if depth > 0:
        inner = build(rng, depth - 1, groups)
        text = "(" + inner.text() + ")"
        term = maybe_not(rng, (text, inner.evaluate))
        terms.insert(rng.randrange(len(terms) + 1), term)
    group = Group(terms, [rng.choice(["AND", "OR"]) for _ in range(len(terms) - 1)])
    groups.append(group)
    return group


def generate(depth, min_length, seed):
    rng = random.Random(seed)
    data = rows(rng)
    groups = []
    top = build(rng, depth, groups)
    while len(top.text()) < min_length:
        group = rng.choice(groups)
        group.terms.append(maybe_not(rng, leaf(rng)))
        group.ops.append("AND" if rng.random() < 0.9 else "OR")
    setup = ["CREATE TABLE D (id int NOT NULL PRIMARY KEY, i int NULL, d decimal(9,2) NULL, s varchar(10) NULL, n int NULL)"]
    for r in data:
        setup.append(f"INSERT D VALUES ({r['id']}, {lit(r['i'])}, {lit(r['d'])}, {lit(r['s'])}, {lit(r['n'])})")
    ids = [r["id"] for r in data if top.evaluate(r) is True]
    rejected = sum(1 for r in data if top.evaluate(r) is False)
    return {"setup": "\n".join(setup), "predicate": top.text(), "ids": ids, "rejected": rejected}


def main():
    sys.setrecursionlimit(20000)
    depth, min_length, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    # a predicate that keeps every row or none says little: take the first seed that keeps some
    for attempt in range(100):
        case = generate(depth, min_length, seed + 1000 * attempt)
        if 5 <= len(case["ids"]) <= 55:
            break
    print(json.dumps(case))


if __name__ == "__main__":
    main()
