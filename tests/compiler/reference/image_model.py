# SPDX-License-Identifier: MIT
"""Reference model (oracle) of the two device images.

Builds the parameter block (bank1.bin, 2048 bytes) and the MQTT data area (bank2.bin) from the
raw bytes of ParGen.xml and MQTT_Set_Topic.xml, or says why the compile is refused.  It is an
independent second implementation of the image layout, written from the layout of the
images and documents as documented, and is used to check the compiler byte for byte.

Standard library only.  XML is read with expat into a tiny node tree that keeps the XML
declaration and comments as nodes, because the root of a document is its first top-level node;
a document whose first node is not an element (it would read as empty) refuses the compile.

Readings chosen where the documents leave room (each one is listed here so that the model and
the compiler can be kept in step):
  * Character data that is blank in the source (spaces, tabs, line breaks; character references
    are not blank) is a text node only when it is the single child of its element: "<X>   </X>"
    has the text "   ", while indentation between elements is no node.
  * Processing instructions and a DOCTYPE are nodes of the tree, as the declaration and comments
    are, so one of them standing first refuses the compile; PI_AND_DOCTYPE_ARE_NODES false switches to a
    view in which they are not nodes.
  * The text of an element is the concatenation of its own text and CDATA children, in order;
    comments are skipped and the text inside child elements is not part of it.
  * A topic document whose root lacks MQTT_Publish or MQTT_Subscribe reads that list as empty.
  * The rows of a section are all its child nodes (elements whatever their name, and also a
    comment, CDATA or text between rows, which then is a row without the required attributes, so
    the compile is refused); blank character data is layout, not a row.  ROWS_ARE_ALL_CHILD_NODES
    false switches to element children only.
  * "Trimmed" removes characters up to U+0020 at both ends; "upper-cased" is ASCII upper-casing
    (so "\u0131nt" is no "INT"); UPPER_ASCII_ONLY false gives full Unicode upper-casing.
  * The area may hold at most 0x7FFFF bytes; a larger one refuses the compile.
"""

from __future__ import annotations

import struct
import xml.parsers.expat
from dataclasses import dataclass, field

# ---------------------------------------------------------------------------------------------
# Switches for the readings listed above.
PI_AND_DOCTYPE_ARE_NODES = True
UPPER_ASCII_ONLY = True
ROWS_ARE_ALL_CHILD_NODES = True
BLANKS = " "  # characters skipped before a number

AREA_BASE = 0x80000
AREA_LIMIT = 0x7FFFF
EMPTY_TEXT = 173
FIXED_PART_SIZE = 174


class Refused(Exception):
    """The compile is refused; no image is written."""


# ---------------------------------------------------------------------------------------------
# Integer conversion with a default


def to_int(text: str | None) -> int | None:
    """The shared text-to-integer conversion; None when it fails."""
    if text is None:
        return None
    i = 0
    n = len(text)
    while i < n and text[i] in BLANKS:
        i += 1
    negative = False
    if i < n and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    base = 10
    if text.startswith(("0x", "0X"), i):
        base = 16
        i += 2
    elif i < n and text[i] in "$xX":
        base = 16
        i += 1
    digits = text[i:]
    if not digits:
        return None
    allowed = "0123456789abcdefABCDEF" if base == 16 else "0123456789"
    if any(ch not in allowed for ch in digits):
        return None
    value = int(digits, base)
    if negative:
        value = -value
    if value < -(2**31) or value > 2**31 - 1:
        return None
    return value


def to_int_def(text: str | None, default: int) -> int:
    value = to_int(text)
    return default if value is None else value


def trim(text: str) -> str:
    i, j = 0, len(text)
    while i < j and ord(text[i]) <= 0x20:
        i += 1
    while j > i and ord(text[j - 1]) <= 0x20:
        j -= 1
    return text[i:j]


def upper(text: str) -> str:
    if UPPER_ASCII_ONLY:
        return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)
    return text.upper()


def strip_line_breaks(text: str) -> str:
    return text.replace("\r", "").replace("\n", "")


# ---------------------------------------------------------------------------------------------
# Tiny document tree


@dataclass
class Node:
    kind: str  # document, element, text, cdata, comment, declaration, pi, doctype
    name: str = ""
    value: str = ""
    attrs: dict[str, str] = field(default_factory=dict)
    children: list["Node"] = field(default_factory=list)


def parse_xml(data: bytes) -> Node:
    """Parses a document; raises Refused when it is not well-formed XML."""
    doc = Node("document")
    stack = [doc]
    pending: list[str] = []
    pending_at = [0]
    in_cdata = [False]
    parser = xml.parsers.expat.ParserCreate()

    def flush(at_end_tag: bool = False) -> None:
        # Character data that is blank in the source (character references are not blank)
        # stays only when it is the first and last child of its element.
        if not pending:
            return
        raw = data[pending_at[0] : parser.CurrentByteIndex]
        blank = all(b in b" \t\r\n" for b in raw)
        if not blank or (at_end_tag and not stack[-1].children):
            stack[-1].children.append(Node("text", value="".join(pending)))
        pending.clear()

    def start(name, attrs):
        flush()
        el = Node("element", name=name, attrs=dict(attrs))
        stack[-1].children.append(el)
        stack.append(el)

    def end(name):
        flush(at_end_tag=True)
        stack.pop()

    def chars(data_):
        if in_cdata[0]:
            stack[-1].children[-1].value += data_
        elif len(stack) > 1:  # character data outside the root element is only whitespace
            if not pending:
                pending_at[0] = parser.CurrentByteIndex
            pending.append(data_)

    def comment(data_):
        flush()
        stack[-1].children.append(Node("comment", value=data_))

    def pi(target, data_):
        flush()
        if PI_AND_DOCTYPE_ARE_NODES:
            stack[-1].children.append(Node("pi", name=target, value=data_))

    def xmldecl(version, encoding, standalone):
        stack[-1].children.append(Node("declaration"))

    def doctype(name, sysid, pubid, has_internal):
        if PI_AND_DOCTYPE_ARE_NODES:
            stack[-1].children.append(Node("doctype", name=name))

    def cdata_start():
        flush()
        stack[-1].children.append(Node("cdata"))
        in_cdata[0] = True

    def cdata_end():
        in_cdata[0] = False

    parser.buffer_text = False
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    parser.CommentHandler = comment
    parser.ProcessingInstructionHandler = pi
    parser.XmlDeclHandler = xmldecl
    parser.StartDoctypeDeclHandler = doctype
    parser.StartCdataSectionHandler = cdata_start
    parser.EndCdataSectionHandler = cdata_end
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as error:
        raise Refused(f"not XML: {error}") from None
    return doc


def document_root(doc: Node) -> Node | None:
    # A document whose first node is not its root element (a declaration, a comment, a processing
    # instruction, a document type) would read as empty: it is refused.
    first = doc.children[0] if doc.children else None
    if first is not None and first.kind != "element":
        raise Refused(f"{first.kind} before the root element")
    return first


def child_element(parent: Node | None, name: str) -> Node | None:
    if parent is None:
        return None
    for child in parent.children:
        if child.kind == "element" and child.name == name:
            return child
    return None


def node_text(node: Node) -> str:
    return "".join(c.value for c in node.children if c.kind in ("text", "cdata"))


def element_text(parent: Node | None, name: str) -> str | None:
    el = child_element(parent, name)
    return None if el is None else node_text(el)


# ---------------------------------------------------------------------------------------------
# Parameter block


def u8(v: int) -> bytes:
    return struct.pack("<B", v & 0xFF)


def u16(v: int) -> bytes:
    return struct.pack("<H", v & 0xFFFF)


def u32(v: int) -> bytes:
    return struct.pack("<I", v & 0xFFFFFFFF)


BANK1_FIELDS = [
    (0x000, 4, "DNet_Baudrate"),
    (0x004, 4, "fixed 250000"),
    (0x008, 4, "fixed 0"),
    (0x00C, 4, "fixed 9600"),
    (0x01C, 4, "DNet_ID_Device"),
    (0x028, 4, "Eth_IP_Address"),
    (0x02C, 4, "Eth_Subnet_Mask"),
    (0x030, 4, "Eth_Gateway"),
    (0x034, 2, "fixed 10000"),
    (0x036, 2, "fixed 10001"),
    (0x038, 2, "fixed 10001"),
    (0x074, 4, "DNet_Num_Byte_In"),
    (0x078, 4, "DNet_Num_Byte_Out"),
    (0x1B4, 8, "fixed 8 x 8"),
    (0x58C, 4, "Eth_DNS_Server"),
    (0x590, 4, "MQTT_Area_Address"),
    (0x7FC, 4, "Checksum"),
]


def bank1_field_at(offset: int) -> str:
    for start, size, name in BANK1_FIELDS:
        if start <= offset < start + size:
            return f"{name} (0x{start:03X}+{offset - start})"
    return "zero-filled stretch"


def build_parameter_block(pargen_root: Node | None, pargen_exists: bool) -> bytearray:
    b = bytearray(2048)
    b[0x000:0x004] = u32(250000)
    b[0x004:0x008] = u32(250000)
    b[0x00C:0x010] = u32(9600)
    b[0x028:0x02C] = bytes([192, 168, 2, 205])
    b[0x02C:0x030] = bytes([255, 255, 255, 0])
    b[0x030:0x034] = bytes([255, 255, 255, 255])
    b[0x034:0x036] = u16(10000)
    b[0x036:0x038] = u16(10001)
    b[0x038:0x03A] = u16(10001)
    b[0x1B4:0x1BC] = bytes([8] * 8)
    if pargen_exists:
        r = pargen_root

        def num(name: str, default: int) -> int:
            return to_int_def(element_text(r, name), default)

        b[0x01C:0x020] = u32(num("DNETS_ID_DEV", 10))
        rate = num("DNETS_BAUDRATE", 2)
        b[0x000:0x004] = u32(125000 if rate == 0 else 250000 if rate == 1 else 500000)
        b[0x074:0x078] = u32(num("DNETS_NB_IN", 455))
        b[0x078:0x07C] = u32(num("DNETS_NB_OUT", 455))

        def octets(prefix: str, defaults: tuple[int, ...]) -> bytes:
            return bytes(num(f"{prefix}{k + 1}", d) & 0xFF for k, d in enumerate(defaults))

        b[0x028:0x02C] = octets("Ethernet_IP", (192, 168, 0, 10))
        b[0x02C:0x030] = octets("Ethernet_SM", (255, 255, 255, 0))
        b[0x030:0x034] = octets("Ethernet_GAT", (192, 168, 0, 1))
        if element_text(r, "Ethernet_EN_GAT") != "1":
            b[0x030:0x034] = bytes([255] * 4)
        b[0x58C:0x590] = octets("Ethernet_DNS", (8, 8, 8, 8))
        if element_text(r, "Ethernet_EN_DNS") != "1":
            b[0x58C:0x590] = bytes([255] * 4)
    b[0x590:0x594] = u32(AREA_BASE)
    b[0x7FC:0x800] = u32(sum(b[0:0x7FC]))
    return b


# ---------------------------------------------------------------------------------------------
# MQTT data area


@dataclass
class Settings:
    mode: int = 0
    time_poll: int = 0
    server_address: str = ""
    server_port: int = 0
    client_id: str = ""
    keep_alive: int = 0
    clean_session: int = 0
    will_flag: int = 0
    will_topic: str = ""
    will_message: str = ""
    will_retained: int = 0
    will_qos: int = 0
    username: str = ""
    password: str = ""
    tls_flag: int = 0
    tls_server_auth: int = 0
    tls_server_cert: str = ""
    tls_client_auth: int = 0
    tls_client_cert: str = ""
    tls_client_key: str = ""
    tls_client_key_pass: str = ""
    ntp_server: str = ""
    ntp_poll: int = 0
    subscribe: list[dict] = field(default_factory=list)
    publish: list[dict] = field(default_factory=list)


def read_mqtt_settings(root: Node | None, s: Settings) -> None:
    s.mode = 2

    def text(name: str) -> str:
        t = element_text(root, name)
        return "" if t is None else t

    def num(name: str, default: int) -> int:
        return to_int_def(element_text(root, name), default)

    s.server_address = text("MQTT_Server_URL")
    s.server_port = num("MQTT_Server_Port", 1883)
    s.client_id = text("MQTT_Client_ID")
    s.keep_alive = num("MQTT_Keep_Alive", 0)
    s.clean_session = num("MQTT_Clean_Session", 0)
    s.will_flag = num("MQTT_WillFlag", 0)
    s.will_topic = text("MQTT_Will_Topic_Name")
    s.will_message = text("MQTT_Will_Message")
    s.will_retained = num("MQTT_Will_Retained", 0)
    s.will_qos = num("MQTT_Will_QoS", 0)
    s.username = text("MQTT_Username")
    s.password = text("MQTT_Password")
    s.time_poll = num("MQTT_ASync_Send_Time", 10)
    s.tls_flag = num("TLS_Enable", 0)
    s.tls_server_auth = num("TLS_En_Server_Auth", 0)
    s.tls_server_cert = text("TLS_Server_Auth_Certificate")
    s.tls_client_auth = num("TLS_En_Client_Auth", 0)
    s.tls_client_cert = text("TLS_Client_Auth_Certificate")
    s.tls_client_key = text("TLS_Client_Auth_Key")
    s.tls_client_key_pass = text("TLS_Client_Auth_Key_Password")
    s.ntp_server = text("NTP_Server_URL")
    s.ntp_poll = num("NTP_Poll_Time", 1000)


DATA_TYPES = {"STRING": 0, "INT": 1, "FLOAT": 2, "BASE64": 3}


def data_type_code(text: str | None) -> int:
    if text is None:
        return 0
    return DATA_TYPES.get(upper(trim(text)), 0)


def required(row: Node, name: str, section: str, index: int) -> str:
    if row.kind != "element" or name not in row.attrs:
        raise Refused(f"{section} row {index}: attribute {name} missing")
    return row.attrs[name]


def required_int(row: Node, name: str, section: str, index: int) -> int:
    value = to_int(required(row, name, section, index))
    if value is None:
        raise Refused(f"{section} row {index}: {name} is not an integer")
    return value


def section_rows(section: Node | None) -> list[Node]:
    if section is None:
        return []
    if ROWS_ARE_ALL_CHILD_NODES:
        # Blank character data is layout, never a row (not even as the section's only child).
        return [c for c in section.children if not (c.kind == "text" and c.value.strip(" \t\r\n") == "")]
    return [c for c in section.children if c.kind == "element"]


def read_topic_lists(root: Node | None, s: Settings) -> None:
    pub = child_element(root, "MQTT_Publish")
    for i, row in enumerate(section_rows(pub)):
        attrs = row.attrs if row.kind == "element" else {}
        r: dict = {}
        r["topic"] = strip_line_breaks(required(row, "Topic", "publish", i))
        r["retained"] = 1 if upper(required(row, "Retained", "publish", i)) == "Y" else 0
        r["qos"] = required_int(row, "QoS", "publish", i)
        options = 0
        for bit, name in ((1, "OnChange"), (2, "OnCMD"), (4, "OnTimer")):
            if name in attrs and upper(attrs[name]) == "Y":
                options |= bit
        r["options"] = options
        r["timer"] = to_int_def(trim(attrs["Time"]), 0) if options & 4 and "Time" in attrs else 0
        if s.mode == 2:
            r["type"] = data_type_code(attrs.get("DataType"))
            r["length"] = to_int_def(attrs.get("Dimension"), 4)
            r["position"] = to_int_def(attrs.get("Position"), 0)
        else:
            r["type"] = r["length"] = r["position"] = 0
        r["output_template"] = strip_line_breaks(attrs["Template"]) if "Template" in attrs else "$VALUE$"
        r["input_template"] = ""
        r["description"] = required(row, "Mnemonic", "publish", i)
        s.publish.append(r)

    sub = child_element(root, "MQTT_Subscribe")
    rows = section_rows(sub)
    if s.mode == 0:
        rows = rows[:1]
    for i, row in enumerate(rows):
        attrs = row.attrs if row.kind == "element" else {}
        r = {}
        r["topic"] = strip_line_breaks(required(row, "Topic", "subscribe", i))
        r["qos"] = required_int(row, "QoS", "subscribe", i)
        if s.mode == 2:
            r["type"] = data_type_code(attrs.get("DataType"))
            r["length"] = to_int_def(attrs.get("Dimension"), 4)
            r["position"] = to_int_def(attrs.get("Position"), 0)
        else:
            r["type"] = r["length"] = r["position"] = 0
        r["input_template"] = attrs["Template"] if "Template" in attrs else "$VALUE$"
        r["output_template"] = ""
        s.subscribe.append(r)


class AreaWriter:
    """Lays the area out and writes it, remembering what each byte range is."""

    def __init__(self) -> None:
        self.out = bytearray()
        self.fields: list[tuple[int, int, str]] = []

    def put(self, data: bytes, name: str) -> None:
        if data:
            self.fields.append((len(self.out), len(data), name))
            self.out += data

    def text(self, t: str, name: str) -> None:
        if t:
            self.put(t.encode("utf-8") + b"\0", name)


def utf8_len(t: str) -> int:
    return len(t.encode("utf-8"))


def build_mqtt_area(s: Settings) -> tuple[bytes, list[tuple[int, int, str]]]:
    # Address assignment.
    c = FIXED_PART_SIZE

    def place(t: str) -> int:
        nonlocal c
        if not t:
            return EMPTY_TEXT
        at = c
        c += utf8_len(t) + 1
        return at

    def place_mqtt_string(t: str) -> int:
        nonlocal c
        if not t:
            return 0
        at = c
        c += utf8_len(t) + 1
        return at

    server_add = place(s.server_address)
    client_id_add = place_mqtt_string(s.client_id)
    will_topic_add = place_mqtt_string(s.will_topic)
    will_message_add = place_mqtt_string(s.will_message)
    username_add = place_mqtt_string(s.username)
    password_add = place_mqtt_string(s.password)
    server_cert_add = place(s.tls_server_cert)
    client_cert_add = place(s.tls_client_cert)
    client_key_add = place(s.tls_client_key)
    key_pass_add = place(s.tls_client_key_pass)
    ntp_add = place(s.ntp_server)

    n = len(s.subscribe)
    filters_add = qos_add = sub_data_add = 0
    if n:
        filters_add = c
        c += 12 * n
        for r in s.subscribe:
            r["topic_add"] = place_mqtt_string(r["topic"])
        qos_add = c
        sub_data_add = c + 4 * n
        c += 4 * n + 27 * n
        for r in s.subscribe:
            r["input_add"] = place(r["input_template"])
            r["output_add"] = place(r["output_template"])

    m = len(s.publish)
    pub_data_add = 0
    if m:
        pub_data_add = c
        c += 49 * m
        for r in s.publish:
            r["desc_add"] = place(r["description"])
            r["topic_add"] = place_mqtt_string(r["topic"])
            r["input_add"] = place(r["input_template"])
            r["output_add"] = place(r["output_template"])

    if c > AREA_LIMIT:
        raise Refused(f"MQTT data area of {c} bytes exceeds {AREA_LIMIT}")

    # Writing.
    w = AreaWriter()

    def ptr(add: int) -> bytes:
        return u32(AREA_BASE + add)

    def mqtt_string(t: str, add: int) -> bytes:
        p = AREA_BASE + add if t else 0
        return u32(p) + u32(utf8_len(t)) + u32(p)

    w.put(u32(s.mode), "Mode")
    w.put(u32(s.time_poll), "Time_Poll")
    w.put(ptr(server_add), "Server_Address_Add")
    w.put(u16(s.server_port), "Server_Port")
    w.put(b"MQTC", "Connect_Data.Struct_ID")
    w.put(u32(0), "Connect_Data.Struct_Version")
    w.put(u8(4), "MQTTVersion")
    w.put(mqtt_string(s.client_id, client_id_add), "ClientID")
    w.put(u16(s.keep_alive), "KeepAliveInterval")
    w.put(u8(s.clean_session), "CleanSession")
    w.put(u8(s.will_flag), "WillFlag")
    w.put(b"MQTW", "Will.Struct_ID")
    w.put(u32(0), "Will.Struct_Version")
    w.put(mqtt_string(s.will_topic, will_topic_add), "Will.TopicName")
    w.put(mqtt_string(s.will_message, will_message_add), "Will.WillMessage")
    w.put(u8(s.will_retained), "Will.Retained")
    w.put(u8(s.will_qos), "Will.QoS")
    w.put(mqtt_string(s.username, username_add), "Username")
    w.put(mqtt_string(s.password, password_add), "Password")
    w.put(u32(n), "Topic_Filter_Count")
    w.put(ptr(filters_add), "Topic_Filters_Add")
    w.put(ptr(qos_add), "Topic_Filter_QoS_Add")
    w.put(ptr(sub_data_add), "Subscribe_Data_Add")
    w.put(u32(m), "Publish_Topic_Count")
    w.put(ptr(pub_data_add), "Publish_Data_Add")
    w.put(u32(s.tls_flag), "TLS_Flag")
    w.put(u32(s.tls_server_auth), "TLS_Server_Authentication")
    w.put(ptr(server_cert_add), "TLS_Server_Cert_Add")
    w.put(u32(utf8_len(s.tls_server_cert)), "TLS_Server_Cert_Len")
    w.put(u32(s.tls_client_auth), "TLS_Client_Authentication")
    w.put(ptr(client_cert_add), "TLS_Client_Cert_Add")
    w.put(u32(utf8_len(s.tls_client_cert)), "TLS_Client_Cert_Len")
    w.put(ptr(client_key_add), "TLS_Client_Key_Add")
    w.put(u32(utf8_len(s.tls_client_key)), "TLS_Client_Key_Len")
    w.put(u32(0), "TLS_Client_Key_Password")
    w.put(ptr(key_pass_add), "TLS_Client_Key_Add_Pass")
    w.put(ptr(ntp_add), "NTP_Server_Address_Add")
    w.put(u32(s.ntp_poll), "NTP_Server_Poll")
    w.put(b"\0", "shared empty text")
    assert len(w.out) == FIXED_PART_SIZE

    w.text(s.server_address, "text Server_Address")
    w.text(s.client_id, "text ClientID")
    w.text(s.will_topic, "text Will.TopicName")
    w.text(s.will_message, "text Will.WillMessage")
    w.text(s.username, "text Username")
    w.text(s.password, "text Password")
    w.text(s.tls_server_cert, "text TLS_Server_Cert")
    w.text(s.tls_client_cert, "text TLS_Client_Cert")
    w.text(s.tls_client_key, "text TLS_Client_Key")
    w.text(s.tls_client_key_pass, "text TLS_Client_Key_Pass")
    w.text(s.ntp_server, "text NTP_Server_Address")

    for i, r in enumerate(s.subscribe):
        w.put(mqtt_string(r["topic"], r["topic_add"]), f"subscribe[{i}] topic filter (MQTT string)")
    for i, r in enumerate(s.subscribe):
        w.text(r["topic"], f"subscribe[{i}] topic filter text")
    for i, r in enumerate(s.subscribe):
        w.put(u32(r["qos"]), f"subscribe[{i}] QoS")
    for i, r in enumerate(s.subscribe):
        p = f"subscribe[{i}] record "
        w.put(u32(r["position"]), p + "Position")
        w.put(u32(r["length"]), p + "Length")
        w.put(u32(r["type"]), p + "Type_SubData")
        w.put(ptr(r["input_add"]), p + "Input_Template_Add")
        w.put(ptr(r["output_add"]), p + "Output_Template_Add")
        w.put(u32(0), p + "IP_Address")
        w.put(u16(0), p + "Port")
        w.put(u8(0), p + "Proto")
    for i, r in enumerate(s.subscribe):
        w.text(r["input_template"], f"subscribe[{i}] Input_Template text")
        w.text(r["output_template"], f"subscribe[{i}] Output_Template text")

    for i, r in enumerate(s.publish):
        p = f"publish[{i}] record "
        w.put(ptr(r["desc_add"]), p + "Desc_Add")
        w.put(mqtt_string(r["topic"], r["topic_add"]), p + "Publish_Topic")
        w.put(u8(r["retained"]), p + "Retained")
        w.put(u32(r["qos"]), p + "QoS")
        w.put(ptr(r["input_add"]), p + "Input_Template_Add")
        w.put(ptr(r["output_add"]), p + "Output_Template_Add")
        w.put(u32(0), p + "Source_IP_Address")
        w.put(u32(r["position"]), p + "Position")
        w.put(u16(r["length"]), p + "Length")
        w.put(u16(r["type"]), p + "Type_Data")
        w.put(u32(r["timer"]), p + "Timer")
        w.put(u32(r["options"]), p + "Options")
    for i, r in enumerate(s.publish):
        w.text(r["description"], f"publish[{i}] Description text")
        w.text(r["topic"], f"publish[{i}] Publish_Topic text")
        w.text(r["input_template"], f"publish[{i}] Input_Template text")
        w.text(r["output_template"], f"publish[{i}] Output_Template text")

    assert len(w.out) == c, (len(w.out), c)
    return bytes(w.out), w.fields


def field_at(fields: list[tuple[int, int, str]], offset: int) -> str:
    for start, size, name in fields:
        if start <= offset < start + size:
            return f"{name} (offset {start}+{offset - start})"
    return "beyond the model's image"


# ---------------------------------------------------------------------------------------------


@dataclass
class Result:
    ok: bool
    bank1: bytes = b""
    bank2: bytes = b""
    bank2_fields: list[tuple[int, int, str]] = field(default_factory=list)
    reason: str = ""


def compile_images(pargen: bytes | None, topics: bytes | None) -> Result:
    """Both images from the bytes of the two documents (None: the document is absent)."""
    try:
        s = Settings()
        pargen_root = None
        if pargen is not None:
            pargen_root = document_root(parse_xml(pargen))
        bank1 = build_parameter_block(pargen_root, pargen is not None)
        if pargen is not None:
            read_mqtt_settings(pargen_root, s)
        if topics is not None:
            read_topic_lists(document_root(parse_xml(topics)), s)
        bank2, fields = build_mqtt_area(s)
        return Result(True, bytes(bank1), bank2, fields)
    except Refused as why:
        return Result(False, reason=str(why))


if __name__ == "__main__":
    import sys

    def read(path: str) -> bytes | None:
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    folder = sys.argv[1]
    result = compile_images(read(f"{folder}/ParGen.xml"), read(f"{folder}/MQTT_Set_Topic.xml"))
    if not result.ok:
        print("refused:", result.reason)
        sys.exit(1)
    print(f"bank1 {len(result.bank1)} bytes, bank2 {len(result.bank2)} bytes")
