#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Generates varied configurations, compiles each with kt40518-cli and with the reference model
of the image layout (image_model.py), and compares exit code and both images byte for byte.

    generate_and_compare.py --cli PATH [--count N] [--seed S] [--keep DIR] [--verbose]

Exit status 0 when every configuration agrees, 1 when at least one differs.  For each difference
the configuration folder is kept (below --keep, or a temporary folder that is then left in place)
and the first differing offset is printed with the field that the model has there.
"""

from __future__ import annotations

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_model  # noqa: E402

# ---------------------------------------------------------------------------------------------
# Value pools

NUMBER_TEXTS = [
    "0", "1", "2", "3", "5", "-1", "10", "300", "255", "256", "455", "65535", "65536", "-32768",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
    "$FF", "$ff", "0x1F", "0X1f", "x10", "X10", "$", "0x", "0X", "x", "-$10", "+0x10", "-x7",
    "$80000000", "-$80000000", "$7FFFFFFF", "0x7fffffff", "0xFFFFFFFF", "0x100000000",
    "0x00000000000000001", "99999999999999999999", "0000000000000000000000042", "007",
    " 7", "  -7", "7 ", "\t7", "7\t", "\n7", "7\n", "+", "-", "", " ", "+7", "-0", "+-7", "-+7",
    "1e3", "1.5", "1,5", "0x-5", "00x10", "0b101", "1_0", "$ 1", "- 7", "0x 1", "$-1", "0xg",
    "\u0663", "\uff15", "\u00a07", "7\u00a0", "abc", "true", "01", "٣", "1 2",
]

FLAG_TEXTS = ["1", "0", "true", " 1", "1 ", "01", "+1", "", "$1", "Y", "1\n", "\n1", "１"]

STRING_TEXTS = [
    "", " ", "  ", "abc", "broker.local", "mqtt://10.0.0.1:1883", "tcp://[::1]", "client-01",
    "\u00e9t\u00e9", "\u4e2d\u6587\u4e3b\u9898", "\U0001f600 emoji", "a\r\nb", "a\rb", "a\nb",
    "\r\n", "\n", "line1\nline2\n", "<&>\"'", "]]>", "tab\there", "  padded  ", "\u00a0nbsp",
    "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n",
    "\u200b", "x" * 300,
]
# Element texts that start with U+FEFF: the character belongs to the text.
STRING_TEXTS_OPEN_FAULTS = ["\ufeffbom inside", "\ufeff"]

TOPIC_TEXTS = [
    "t", "a/b/c", "sensors/+/temp", "#", "house/room 1/lamp", "  lead", "trail  ", " ",
    "with\r\nbreak", "cr\ronly", "lf\nonly", "\u00fcml\u00e4ut/\u00df", "\u65e5\u672c/\u8a9e",
    "\U0001f4a1/bulb", "quote\"amp&lt<gt>", "tab\tin", "", "\ufeffbom/first",
]

TEMPLATE_TEXTS = [
    "$VALUE$", "", "{\"v\":$VALUE$}", "{\r\n  \"v\": $VALUE$\r\n}", "a\nb", "a\rb",
    "$VALUE$ $TIME$", "<x>&amp;</x>", "  spaced  ", "\u00e9$VALUE$\u20ac", "\U0001f600", "\ufeff$VALUE$",
]

QOS_TEXTS_VALID = ["0", "1", "2"]
QOS_TEXTS_ODD = [
    "", " 1", "1 ", "3", "-1", "$2", "0x1", "x", "2147483648", "+2", "01", "2147483647",
    "-2147483648", "abc", "1.0", " ", "\t1", "X1", "\ufeff1",
]

YN_TEXTS = ["Y", "N", "y", "n", "", " Y", "Y ", "yes", "1", "\u00fd", "\ufeffY"]
DATATYPE_TEXTS = [
    "Int", "Float", "String", "Base64", "", "INT", "int", " float ", "\tString\n", "base64",
    "Integer", "Flt", "\u0131nt", "\u017ftring", "\ufb02oat", "\u00a0Int", "Int\u00a0", "BASE 64", "\ufeffInt",
]
DIMENSION_TEXTS = [
    "1", "2", "4", "8", "255", "65535", "65536", "70000", "-1", "abc", "", " 4", "4 ", "$10",
    "0x100", "2147483647", "4294967295", "0",
]
POSITION_TEXTS = ["0", "1", "10", "511", "-5", "", " 3", "3 ", "$1FF", "100000", "x", "65536"]
TIME_TEXTS = ["1000", "500", "", " 250 ", "\t750\n", "abc", "-1", "$3E8", "0x10", "99999999999", "1 0", "\ufeff9"]

PARGEN_NUMERIC = [
    "MQTT_Server_Port", "MQTT_Keep_Alive", "MQTT_Clean_Session", "MQTT_WillFlag",
    "MQTT_Will_Retained", "MQTT_Will_QoS", "MQTT_ASync_Send_Time", "TLS_Enable",
    "TLS_En_Server_Auth", "TLS_En_Client_Auth", "NTP_Poll_Time", "DNETS_ID_DEV",
    "DNETS_BAUDRATE", "DNETS_NB_IN", "DNETS_NB_OUT",
] + [f"Ethernet_{p}{k}" for p in ("IP", "SM", "GAT", "DNS") for k in range(1, 5)]
PARGEN_FLAGS = ["Ethernet_EN_GAT", "Ethernet_EN_DNS"]
PARGEN_TEXT = [
    "MQTT_Server_URL", "MQTT_Client_ID", "MQTT_Will_Topic_Name", "MQTT_Will_Message",
    "MQTT_Username", "MQTT_Password", "TLS_Server_Auth_Certificate",
    "TLS_Client_Auth_Certificate", "TLS_Client_Auth_Key", "TLS_Client_Auth_Key_Password",
    "NTP_Server_URL",
]
PARGEN_OTHER = ["WiFi_Type", "WiFi_SSID", "WiFi_PWD", "WiFi_Port", "WiFi_Channel", "Unknown_Element"]

PREFIXES = [
    ("", 60),
    ('<?xml version="1.0" encoding="UTF-8"?>', 8),
    ('<?xml version="1.0"?>\n', 4),
    ("<!--first comment-->", 8),
    ('<?xml version="1.0"?><!--c-->', 3),
    ("\ufeff", 4),
    ('\ufeff<?xml version="1.0" encoding="utf-8"?>', 3),
    ("<?target data?>", 3),
    ("<!DOCTYPE Par_Gen>", 3),
    ("\n\n", 4),
]


# ---------------------------------------------------------------------------------------------
# Writing XML by hand, so that every form of the input is under control


def esc_text(rng: random.Random, t: str) -> str:
    t = t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    mode = rng.random()
    if mode < 0.5:  # line breaks as character references, as a writer keeps them
        t = t.replace("\r", "&#13;")
    return t


def esc_attr(rng: random.Random, t: str) -> str:
    t = t.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
    if rng.random() < 0.8:  # a writer keeps line breaks and tabs as references
        t = t.replace("\r", "&#13;").replace("\n", "&#10;").replace("\t", "&#9;")
    return t


def pick_weighted(rng: random.Random, items):
    total = sum(w for _, w in items)
    x = rng.uniform(0, total)
    for item, w in items:
        x -= w
        if x <= 0:
            return item
    return items[-1][0]


def random_text(rng: random.Random, pool: list[str], long_chance: float = 0.05) -> str:
    r = rng.random()
    if r < long_chance:
        alphabet = "abcXYZ019 /-_.\u00e9\u4e2d\U0001f600\n\r\t"
        return "".join(rng.choice(alphabet) for _ in range(rng.randint(100, 3000)))
    return rng.choice(pool)


def number_text(rng: random.Random) -> str:
    r = rng.random()
    if r < 0.6:
        return rng.choice(NUMBER_TEXTS)
    if r < 0.8:
        return str(rng.randint(-(2**33), 2**33))
    return str(rng.randint(0, 300))


def element(rng: random.Random, name: str, text: str, hostile: bool) -> str:
    if text == "" and rng.random() < 0.5:
        return f"<{name}/>"
    body = esc_text(rng, text)
    if hostile:
        r = rng.random()
        if r < 0.15:
            body = f"<![CDATA[{text.replace(']]>', '')}]]>"
        elif r < 0.25:
            half = len(body) // 2
            if "&" not in body:
                body = f"{body[:half]}<!--c-->{body[half:]}"
        elif r < 0.3:
            body = f"<!--lead-->{body}"
        elif r < 0.35:
            half = len(body) // 2
            if "&" not in body:
                body = f"{body[:half]}<inner>z</inner>{body[half:]}"
        elif r < 0.4:
            body = f"{body}<?pi x?>"
    return f"<{name}>{body}</{name}>"


def gen_pargen(rng: random.Random, open_faults: bool) -> bytes:
    hostile = rng.random() < 0.4
    root = "Par_Gen" if rng.random() < 0.9 else rng.choice(["Other_Root", "par_gen", "MQTT_Set_Topic"])
    names = PARGEN_NUMERIC + PARGEN_FLAGS + PARGEN_TEXT + rng.sample(PARGEN_OTHER, 2)
    if rng.random() < 0.3:
        rng.shuffle(names)
    present_chance = rng.choice([1.0, 0.9, 0.6, 0.2])
    sep = rng.choice(["", "", "\n", "\r\n  ", "\t"])
    parts = []
    for name in names:
        if rng.random() >= present_chance:
            continue
        if name in PARGEN_NUMERIC or name in PARGEN_OTHER:
            text = number_text(rng)
        elif name in PARGEN_FLAGS:
            text = rng.choice(FLAG_TEXTS)
        else:
            text = random_text(rng, STRING_TEXTS + (STRING_TEXTS_OPEN_FAULTS if open_faults else []))
        parts.append(element(rng, name, text, hostile))
        if hostile and rng.random() < 0.1:  # repeated element: the first one counts
            parts.append(element(rng, name, number_text(rng), False))
        if hostile and rng.random() < 0.05:
            parts.append(f"<!--{name}-->")
    if hostile and rng.random() < 0.2:
        parts.insert(0, element(rng, rng.choice(names), number_text(rng), False))
    prefix = pick_weighted(rng, PREFIXES)
    body = sep.join(parts)
    doc = f"{prefix}<{root}>{body}</{root}><!--SW_VERSION = 1.000-->"
    if not parts and rng.random() < 0.5:
        doc = f"{prefix}<{root}/><!--SW_VERSION = 1.000-->"
    return doc.encode("utf-8")


PUB_ATTRS = [
    "Topic", "Retained", "QoS", "DataType", "Dimension", "Position", "IPAddress", "InputTemplate",
    "Template", "OnChange", "OnCMD", "OnTimer", "Time", "Mnemonic",
]
SUB_ATTRS = [
    "Topic", "Retained", "QoS", "DataType", "Dimension", "Position", "IPAddress", "Port",
    "EthType", "InputTemplate", "Template", "Mnemonic",
]


def attr_value(rng: random.Random, name: str, odd: bool) -> str:
    if name == "Topic":
        return random_text(rng, TOPIC_TEXTS, 0.02)
    if name in ("Retained", "OnChange", "OnCMD", "OnTimer"):
        return rng.choice(YN_TEXTS) if odd else rng.choice(["Y", "N"])
    if name == "QoS":
        return rng.choice(QOS_TEXTS_ODD) if odd and rng.random() < 0.3 else rng.choice(QOS_TEXTS_VALID)
    if name == "DataType":
        return rng.choice(DATATYPE_TEXTS)
    if name == "Dimension":
        return rng.choice(DIMENSION_TEXTS)
    if name == "Position":
        return rng.choice(POSITION_TEXTS)
    if name == "Time":
        return rng.choice(TIME_TEXTS)
    if name in ("Template", "InputTemplate"):
        return random_text(rng, TEMPLATE_TEXTS, 0.03)
    if name == "Mnemonic":
        return random_text(rng, ["", "m", "Temperature", "\u6e29\u5ea6", "a\r\nb", " sp "], 0.02)
    return rng.choice(["", "192.168.0.1", "502", "TCP", "x"])


REQUIRED = {"pub": ("Topic", "Retained", "QoS", "Mnemonic"), "sub": ("Topic", "QoS")}


def gen_row(rng: random.Random, kind: str, odd: bool) -> str:
    names = PUB_ATTRS if kind == "pub" else SUB_ATTRS
    attrs = []
    for name in names:
        if name in REQUIRED[kind]:
            keep = not odd or rng.random() > 0.03
        else:
            keep = rng.random() < (0.6 if odd else 0.97)
        if keep:
            attrs.append(f'{name}="{esc_attr(rng, attr_value(rng, name, odd))}"')
    if odd and rng.random() < 0.2:
        rng.shuffle(attrs)
    tag = "row" if not odd or rng.random() > 0.05 else "item"
    return f"<{tag} {' '.join(attrs)}/>" if attrs else f"<{tag}/>"


def gen_section(rng: random.Random, name: str, kind: str, odd: bool) -> str:
    r = rng.random()
    if r < 0.2:
        count = 0
    elif r < 0.85:
        count = rng.randint(1, 6)
    elif r < 0.97:
        count = rng.randint(7, 80)
    else:
        count = rng.randint(500, 1500)
    rows = [gen_row(rng, kind, odd and rng.random() < 0.3) for _ in range(count)]
    if odd and rows and rng.random() < 0.15:
        junk = rng.choice(["<!--note-->", "text", "<?pi x?>", "<![CDATA[c]]>", "\n  "])
        rows.insert(rng.randint(0, len(rows)), junk)
    sep = rng.choice(["", "", "\n", "\r\n    "])
    if not rows:
        return rng.choice([f"<{name}/>", f"<{name}></{name}>"])
    return f"<{name}>{sep.join(rows)}</{name}>"


def gen_topics(rng: random.Random) -> bytes:
    odd = rng.random() < 0.4
    root = "MQTT_Set_Topic" if rng.random() < 0.92 else "Other"
    sections = [gen_section(rng, "MQTT_Publish", "pub", odd), gen_section(rng, "MQTT_Subscribe", "sub", odd)]
    if odd:
        r = rng.random()
        if r < 0.1:
            sections.reverse()
        elif r < 0.15:
            sections.pop(rng.randint(0, 1))
        elif r < 0.2:
            sections.append(gen_section(rng, rng.choice(["MQTT_Publish", "MQTT_Subscribe"]), "pub", False))
        elif r < 0.25:
            sections.insert(0, "<Unknown a=\"1\"/>")
    prefix = pick_weighted(rng, PREFIXES)
    sep = rng.choice(["", "\n"])
    return f"{prefix}<{root}>{sep.join(sections)}</{root}><!--SW_VERSION = 1.000-->".encode("utf-8")


def break_xml(rng: random.Random, doc: bytes, open_faults: bool) -> bytes:
    """Documents that are not well-formed XML."""
    broken = [
        lambda: doc[: rng.randint(0, max(0, len(doc) - 1))],
        lambda: b"",
        lambda: bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 64))),
        lambda: doc.replace(b"</", b"<", 1),
        lambda: b"<!--only a comment-->",
        lambda: b"plain text, no markup",
        lambda: doc + b"<",
    ]
    # Not well-formed either, in ways a lenient parser would let through.
    lenient = [
        lambda: doc + b"<second/>",
        lambda: doc.replace(b">", b">&undefined;", 2),
        lambda: doc.replace(b">", b">\xff\xfe", 2),
        lambda: doc.replace(b">", b">\x01", 2),
        lambda: doc.replace(b">", b">&#0;", 2),
        lambda: b"<?xml version='1.0'?>" * 2 + doc,
        lambda: doc.replace(b"/>", b' dup="1" dup="2"/>', 1),
        lambda: doc.replace(b"<!--SW", b"<!--S--W", 1),
    ]
    return rng.choice(broken + lenient if open_faults else broken)()


# ---------------------------------------------------------------------------------------------


def gen_config(rng: random.Random, open_faults: bool) -> tuple[bytes | None, bytes | None, str]:
    kind = rng.random()
    pargen = gen_pargen(rng, open_faults) if rng.random() < 0.8 else None
    topics = gen_topics(rng) if rng.random() < 0.85 else None
    label = "random"
    if kind < 0.06 and pargen is not None:
        pargen, label = break_xml(rng, pargen, open_faults), "pargen not XML"
    elif kind < 0.12 and topics is not None:
        topics, label = break_xml(rng, topics, open_faults), "topics not XML"
    if pargen is None and topics is not None:
        label += ", Mode 0"
    return pargen, topics, label


def boundary_configs() -> list[tuple[bytes | None, bytes | None, str]]:
    """Areas exactly at, and one byte over, the size limit."""
    out = []
    fixed = image_model.FIXED_PART_SIZE
    for extra, label in ((0, "area at the limit"), (1, "area one byte over the limit")):
        n = image_model.AREA_LIMIT - fixed - 1 + extra
        doc = f"<Par_Gen><TLS_Server_Auth_Certificate>{'c' * n}</TLS_Server_Auth_Certificate></Par_Gen>"
        out.append((doc.encode(), None, label))
        # The same with a three-byte character at the end of the text.
        doc = f"<Par_Gen><NTP_Server_URL>{'n' * (n - 3)}\u20ac</NTP_Server_URL></Par_Gen>"
        out.append((doc.encode(), None, label + " (UTF-8)"))
    # Many publish rows, with the last text sized to land on the limit or one byte over.
    row = '<row Topic="t" Retained="N" QoS="0" Mnemonic="m" Template=""/>'
    per_row = 49 + 2 + 2
    rows = (image_model.AREA_LIMIT - fixed) // per_row - 1
    used = fixed + rows * per_row
    for extra, label in ((0, "rows at the limit"), (1, "rows one byte over the limit")):
        room = image_model.AREA_LIMIT - used - 1 + extra
        topics = f"<MQTT_Set_Topic><MQTT_Publish>{row * rows}</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>"
        pargen = f"<Par_Gen><MQTT_Server_URL>{'u' * room}</MQTT_Server_URL></Par_Gen>"
        out.append((pargen.encode(), topics.encode(), label))
    out.append((None, None, "neither document"))
    return out


# ---------------------------------------------------------------------------------------------


def first_difference(a: bytes, b: bytes) -> int:
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return i
    return min(len(a), len(b))


def run_case(cli: str, folder: str, pargen, topics) -> tuple[int, bytes | None, bytes | None, str]:
    os.makedirs(folder, exist_ok=True)
    for name, data in (("ParGen.xml", pargen), ("MQTT_Set_Topic.xml", topics)):
        if data is not None:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    out = os.path.join(folder, "out")
    os.makedirs(out, exist_ok=True)
    proc = subprocess.run([cli, "compile", folder, "--out", out], capture_output=True, timeout=600)

    def read(name: str) -> bytes | None:
        path = os.path.join(out, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    return proc.returncode, read("bank1.bin"), read("bank2.bin"), proc.stderr.decode("utf-8", "replace").strip()


def compare(cli: str, folder: str, pargen, topics, model: image_model.Result) -> list[str]:
    rc, bank1, bank2, stderr = run_case(cli, folder, pargen, topics)
    problems = []
    want_rc = 0 if model.ok else 1
    if rc != want_rc:
        problems.append(
            f"exit code {rc}, model expects {want_rc} "
            f"(model: {model.reason or 'compiles'}; program: {stderr or 'no message'})"
        )
        return problems
    if not model.ok:
        if bank1 is not None or bank2 is not None:
            problems.append("refused compile left an image behind")
        return problems
    for name, got, want, where in (
        ("bank1.bin", bank1, model.bank1, image_model.bank1_field_at),
        ("bank2.bin", bank2, model.bank2, lambda off: image_model.field_at(model.bank2_fields, off)),
    ):
        if got is None:
            problems.append(f"{name} missing")
            continue
        if got != want:
            at = first_difference(got, want)
            problems.append(
                f"{name}: first difference at offset {at} (0x{at:X}), program {got[at:at + 8].hex()} "
                f"model {want[at:at + 8].hex()}, lengths {len(got)}/{len(want)}; model field: {where(at)}"
            )
    return problems


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", required=True)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="folder for the configurations (kept); default a temporary one")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()

    base = args.keep or tempfile.mkdtemp(prefix="kt-image-oracle-")
    os.makedirs(base, exist_ok=True)
    rng = random.Random(args.seed)
    cases = boundary_configs()
    cases += [gen_config(rng, True) for _ in range(args.count)]
    failures = 0
    refused = 0
    for index, (pargen, topics, label) in enumerate(cases):
        folder = os.path.join(base, f"case{index:05d}")
        model = image_model.compile_images(pargen, topics)
        problems = compare(args.cli, folder, pargen, topics, model)
        if not model.ok:
            refused += 1
        if problems:
            failures += 1
            print(f"DIFFERENCE in {folder} [{label}]")
            for p in problems:
                print(f"  {p}")
        else:
            if args.verbose:
                print(f"ok {folder} [{label}]")
            if not args.keep:
                shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(cases)} configurations compared ({refused} refusals expected), {failures} differ")
    if failures == 0 and not args.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
