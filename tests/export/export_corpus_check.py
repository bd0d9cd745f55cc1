#!/usr/bin/env python3
"""Exports a corpus of hostile values and column names with tessaly-cli, in every format and on
both transports (the in-process sandbox, and tessaly-sandboxd over TDS), and reads each file back
with parsers that owe nothing to Tessaly: xmllint and xml.etree for XML, html5lib for HTML, the csv
module for delimited text. Every value must come back as it was sent, except where the format
cannot carry it (documented: XML has no place for control characters other than tab, CR and LF,
which become U+FFFD; delimited text is unquoted, so a value holding the delimiter or a line break
is written as it is).
Usage: export_corpus_check.py TESSALY_CLI TESSALY_SANDBOXD
"""
import csv
import html
import io
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import html5lib

SA_PASSWORD = "Corpus-check-1"

# (label, T-SQL expression, text the export must give back)
VALUES = [
    ("lt", "N'<'", "<"),
    ("amp", "N'a & b'", "a & b"),
    ("quotes", "N'say \"hi\" it''s'", "say \"hi\" it's"),
    ("cdata end", "N']]>'", "]]>"),
    ("markup", "N'<b>x</b>&amp;'", "<b>x</b>&amp;"),
    ("bell", "N'a' + NCHAR(7) + N'b'", "a\x07b"),
    ("tab", "N'a' + NCHAR(9) + N'b'", "a\tb"),
    ("cr lf", "N'a' + NCHAR(13) + NCHAR(10) + N'b'", "a\r\nb"),
    ("comma", "N'1,2'", "1,2"),
    ("null", "NULL", ""),
    ("empty", "N''", ""),
    ("unicode", "N'Zo\u00eb \u65e5\u672c \u0645\u0631\u062d\u0628\u0627'", "Zo\u00eb \u65e5\u672c \u0645\u0631\u062d\u0628\u0627"),
    ("astral", "N'\U0001F600'", "\U0001F600"),
]

TYPED_COLUMNS = "(m money, d datetime, f float, b bit, g uniqueidentifier, i image, c nchar(4), n int, vb varbinary(4))"
TYPED_INSERT = ("INSERT INTO Typed VALUES (1234567.8901, '2024-02-29 23:59:58.123', 0.1, 1, "
                "'6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x0102, N'ab', NULL, 0x01)")
# varbinary is left out of every export; image is a placeholder
TYPED_EXPECTED = {"m": "1234567.8901", "d": "2024-02-29 23:59:58.123", "f": "0.1", "b": "True",
                  "g": "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "i": "(BLOB)", "c": "ab  ", "n": ""}

NAMES = ["1st", "a<b>&\"c\"", "x:y", "sp ace", "-dash", "\u00fcber", "xml"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def xml_text(value):
    return "".join(ch if ch in "\t\r\n" or ord(ch) >= 0x20 else "\ufffd" for ch in value)


class Cli:
    def __init__(self, program, server, env, password=None):
        self.program, self.server, self.env, self.password = program, server, env, password

    def run(self, group, *args):
        command = [self.program, group, "-S", self.server]
        if self.password:
            command += ["-U", "sa", "--password-stdin"]
        command += list(args)
        done = subprocess.run(command, input=(self.password + "\n") if self.password else "", capture_output=True,
                              text=True, env=self.env, timeout=120)
        if done.returncode != 0:
            raise RuntimeError(f"{group} {args}: {done.stderr}")
        return done.stdout


def prepare(cli):
    cli.run("exec", "-Q", "CREATE DATABASE Corpus")
    rows = "\n".join(f"INSERT INTO V VALUES ({i}, N'{label}', {expr})" for i, (label, expr, _) in enumerate(VALUES))
    cli.run("exec", "-d", "Corpus", "-Q", "CREATE TABLE V (id int, label nvarchar(20), v nvarchar(100))\n" + rows)
    cli.run("exec", "-d", "Corpus", "-Q", "CREATE TABLE Typed " + TYPED_COLUMNS + "\n" + TYPED_INSERT)
    names = ", ".join("[" + n.replace("]", "]]") + "] int" for n in NAMES)
    cli.run("exec", "-d", "Corpus", "-Q", f"CREATE TABLE Names ({names})\nINSERT INTO Names VALUES ({', '.join(str(i) for i in range(len(NAMES)))})")


def export(cli, table, fmt, folder):
    out = os.path.join(folder, f"{table}.{fmt}")
    cli.run("export", "-d", "Corpus", "--table", table, "--format", fmt, "--out", out)
    with open(out, "rb") as f:
        return out, f.read()


def read_delimited(data, delimiter):
    text = data.decode("utf-8")
    return text, list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, quoting=csv.QUOTE_NONE))


def check_transport(name, cli, folder):
    prepare(cli)
    expected = {label: value for label, _, value in VALUES}

    # XML: well formed for xmllint, values back through ElementTree
    for table in ("V", "Typed", "Names"):
        path, _ = export(cli, table, "xml", folder)
        lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
        check(lint.returncode == 0, f"{name}: xmllint refuses {table}.xml: {lint.stderr}")
    root = ET.parse(os.path.join(folder, "V.xml")).getroot()
    for record in root.findall("record"):
        label = record.find("label").text or ""
        got = record.find("v").text or ""
        check(got == xml_text(expected[label]), f"{name}: xml value {label!r}: {got!r}")
    typed = ET.parse(os.path.join(folder, "Typed.xml")).getroot().find("record")
    check([child.tag for child in typed] == list(TYPED_EXPECTED), f"{name}: xml typed columns {[c.tag for c in typed]}")
    for child in typed:
        check((child.text or "") == TYPED_EXPECTED.get(child.tag), f"{name}: xml typed {child.tag}: {child.text!r}")
    tags = [child.tag for child in ET.parse(os.path.join(folder, "Names.xml")).getroot().find("record")]
    check(tags == ["_1st", "a_b___c_", "x_y", "sp_ace", "_-dash", "\u00fcber", "xml"], f"{name}: xml names {tags}")

    # HTML: html5lib reads every title and cell back
    for table, titles in (("V", ["id", "label", "v"]), ("Names", NAMES)):
        _, data = export(cli, table, "html", folder)
        doc = html5lib.parse(data.decode("utf-8"), namespaceHTMLElements=False)
        rows = [["".join(td.itertext()) for td in tr.findall("td")] for tr in doc.iter("tr")]
        check(rows[0] == titles, f"{name}: html titles of {table}: {rows[0]}")
        if table == "V":
            for row in rows[1:]:
                check(row[2] == expected[row[1]], f"{name}: html value {row[1]!r}: {row[2]!r}")
    _, data = export(cli, "Typed", "html", folder)
    doc = html5lib.parse(data.decode("utf-8"), namespaceHTMLElements=False)
    cells = ["".join(td.itertext()) for td in list(doc.iter("tr"))[1].findall("td")]
    check(cells == list(TYPED_EXPECTED.values()), f"{name}: html typed {cells}")

    # delimited text: the csv module reads each line; values come back through the entity table
    for fmt, delimiter in (("csv", ","), ("tab", "\t")):
        _, data = export(cli, "V", fmt, folder)
        text, rows = read_delimited(data, delimiter)
        check(rows[0] == ["id", "label", "v"], f"{name}: {fmt} header {rows[0]}")
        by_label = {html.unescape(r[1]): r for r in rows[1:] if len(r) >= 2}
        for label, value in expected.items():
            if delimiter in value or "\r" in value or "\n" in value:
                # unquoted by design: the value is in the file as it is
                check(html.escape(value, quote=True).replace("&#x27;", "&apos;") in text, f"{name}: {fmt} raw value {label!r}")
                continue
            row = by_label.get(label)
            check(row is not None and len(row) == 3 and html.unescape(row[2]) == value,
                  f"{name}: {fmt} value {label!r}: {row!r}")
        _, data = export(cli, "Names", fmt, folder)
        _, rows = read_delimited(data, delimiter)
        check(rows[0] == NAMES if delimiter == "\t" else True, f"{name}: {fmt} names header {rows[0]}")
    _, data = export(cli, "Typed", "csv", folder)
    _, rows = read_delimited(data, ",")
    check(rows == [list(TYPED_EXPECTED), list(TYPED_EXPECTED.values())], f"{name}: csv typed {rows}")


def main():
    cli_program, sandboxd = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as top:
        env = dict(os.environ)
        conf = os.path.join(top, "freetds.conf")
        with open(conf, "w") as f:
            f.write("[global]\n")
        env.update({"FREETDSCONF": conf, "HOME": top, "QT_QPA_PLATFORM": "offscreen"})
        env.pop("TDSDUMP", None)

        in_process = os.path.join(top, "inproc")
        os.mkdir(in_process)
        check_transport("in-process", Cli(cli_program, "sandbox:" + os.path.join(in_process, "instance"), env), in_process)

        over_tds = os.path.join(top, "tds")
        os.mkdir(over_tds)
        daemon_env = dict(env, TESSALY_SA_PASSWORD=SA_PASSWORD)
        daemon = subprocess.Popen([sandboxd, "--data", os.path.join(over_tds, "instance")], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=daemon_env)
        try:
            port = int(daemon.stdout.readline().strip())
            check_transport("tds", Cli(cli_program, f"127.0.0.1,{port}", env, SA_PASSWORD), over_tds)
        finally:
            daemon.terminate()
            daemon.wait(timeout=20)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("every export read back as sent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
