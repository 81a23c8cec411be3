"""Writes the input type table as tab-separated lines, read from the Markdown tables of a
reference document given as the only argument.

With --host HOST.md DOCUMENT.md, the table is the one the host hands back: the rows of
DOCUMENT.md with the default sequences, tokens and names that the host input glue's table in
HOST.md gives, with every key a key of keyboard 0 and "uimodekey" at its default ("auto"), so the
UI toggle keeps the core's sequence.

One line per row, in build order:
    INDEX TYPE GROUP PLAYER TOKEN NAME STANDARD INCREMENT DECREMENT
NAME is empty for a row without a name; the three sequences are in token form, empty when the
sequence has no codes.

Only the document's tables and the expansion rules written beside them are used: the rows of
players 2 to 10, the mahjong and hanafuda keyboards and the analog names, sequences and keys are
derived here. Any mismatch between the document's own cross-checks (row counts, enumerator
values, player-1 entries repeated in several tables) stops the script with an error, so a misread
table cannot quietly produce a golden file.
"""

import re
import sys

SECTION_TYPE_TABLE = "Input type table"
SECTION_PLAYER_ROWS = "Player and system input type rows"
SECTION_UI_ROWS = "User interface, host and placeholder input type rows"
SECTION_ANALOG_ROWS = "Analog input types"

PLAYERS = 10
CODE_TOKEN = re.compile(r"^(KEYCODE|MOUSECODE|GUNCODE|JOYCODE)_[A-Z0-9]+(_[A-Z0-9]+){0,4}$")


class ReadError(Exception):
    pass


def check(condition, message):
    if not condition:
        raise ReadError(message)


# ---------------------------------------------------------------------------------------------
# Markdown reading


def section(lines, title):
    """Lines of the top-level section whose heading ends with ": title"."""
    heading = re.compile(r"^# .*: " + re.escape(title) + r"\s*$")
    start = None
    for number, line in enumerate(lines):
        if start is None:
            if heading.match(line):
                start = number + 1
        elif line.startswith("# "):
            return lines[start:number]
    check(start is not None, "no section titled %r" % title)
    return lines[start:]


def split_row(line):
    cells = line.strip()
    check(cells.startswith("|") and cells.endswith("|"), "bad table line: %r" % line)
    return [cell.strip() for cell in cells[1:-1].split("|")]


def tables(lines):
    """Every table of a section as (text before it, header cells, body rows)."""
    result = []
    before = []
    number = 0
    while number < len(lines):
        line = lines[number]
        if line.lstrip().startswith("|"):
            block = []
            while number < len(lines) and lines[number].lstrip().startswith("|"):
                block.append(lines[number])
                number += 1
            check(len(block) >= 2 and re.match(r"^\|[\s|:-]+\|$", block[1].strip()), "table without separator")
            header = split_row(block[0])
            rows = [split_row(row) for row in block[2:]]
            for row in rows:
                check(len(row) == len(header), "table row with %d cells under %d headers: %r" % (len(row), len(header), row))
            result.append((" ".join(before), header, rows))
            before = []
        else:
            before.append(line.strip())
            number += 1
    return result


def table_with_header(all_tables, *header):
    found = [entry for entry in all_tables if tuple(entry[1]) == header]
    check(len(found) >= 1, "no table headed %r" % (header,))
    return found


def ident(cell):
    """`NAME` -> NAME."""
    match = re.fullmatch(r"`(\w+)`", cell)
    check(match, "not an identifier cell: %r" % cell)
    return match.group(1)


def quoted(cell):
    match = re.fullmatch(r'"([^"]*)"', cell)
    check(match, "not a quoted cell: %r" % cell)
    return match.group(1)


def sequence(cell):
    """A sequence cell in token form; the empty markers give the empty text."""
    text = cell.strip()
    if text in ("(empty)", "*empty*"):
        return ""
    tokens = text.split()
    for position, token in enumerate(tokens):
        if token in ("OR", "NOT"):
            check(position + 1 < len(tokens), "sequence ends with an operator: %r" % cell)
            continue
        check(CODE_TOKEN.match(token), "not a code token %r in %r" % (token, cell))
    return " ".join(tokens)


# ---------------------------------------------------------------------------------------------
# Enumerations


def expand_range(first, last):
    """IPT_START1 to IPT_START10, IPT_MAHJONG_A to IPT_MAHJONG_Q."""
    numeric = re.compile(r"^(.*?)(\d+)$")
    a, b = numeric.match(first), numeric.match(last)
    if a and b:
        check(a.group(1) == b.group(1), "range %s to %s" % (first, last))
        return ["%s%d" % (a.group(1), n) for n in range(int(a.group(2)), int(b.group(2)) + 1)]
    check(first[:-1] == last[:-1] and first[-1].isalpha() and last[-1].isalpha(), "range %s to %s" % (first, last))
    return [first[:-1] + chr(c) for c in range(ord(first[-1]), ord(last[-1]) + 1)]


def read_types(lines):
    text = " ".join(lines)
    match = re.search(r"`ioport_type`, unsigned 32-bit, (\d+) enumerators numbered 0 to (\d+) in this order[^:]*:(.*?\.)(?:\s|$)", text)
    check(match, "no enumerator list of ioport_type")
    count, last = int(match.group(1)), int(match.group(2))
    body = match.group(3).strip().rstrip(".")
    values = {}
    value = 0
    for item in body.split(","):
        item = item.strip()
        parts = re.fullmatch(r"(?:\((\d+)\)\s*)?`(\w+)`(?:\s+to\s+`(\w+)`)?", item)
        check(parts, "bad enumerator item %r" % item)
        if parts.group(1) is not None:
            check(int(parts.group(1)) == value, "enumerator %s stated as %s, counted %d" % (parts.group(2), parts.group(1), value))
        names = expand_range(parts.group(2), parts.group(3)) if parts.group(3) else [parts.group(2)]
        for name in names:
            check(name not in values, "enumerator %s twice" % name)
            values[name] = value
            value += 1
    check(value == count and value - 1 == last, "%d enumerators read, %d stated" % (value, count))
    return values


def read_groups(lines):
    text = " ".join(lines)
    match = re.search(r"`ioport_group`, unsigned 32-bit: (.*?\.)(?:\s|$)", text)
    check(match, "no ioport_group list")
    groups = {}
    for item in match.group(1).strip().rstrip(".").split(","):
        item = item.strip()
        single = re.fullmatch(r"`(\w+)`\s+(\d+)", item)
        ranged = re.fullmatch(r"`(\w+)`\s+to\s+`(\w+)`\s+(\d+)\s+to\s+(\d+)", item)
        if single:
            groups[single.group(1)] = int(single.group(2))
        else:
            check(ranged, "bad ioport_group item %r" % item)
            names = expand_range(ranged.group(1), ranged.group(2))
            first, last = int(ranged.group(3)), int(ranged.group(4))
            check(len(names) == last - first + 1, "group range %r" % item)
            for offset, name in enumerate(names):
                groups[name] = first + offset
    return groups


def read_build_order(all_tables):
    """[(builders, rows per builder)] in build order; the keypad step has the builder None."""
    ((_, _, rows),) = table_with_header(all_tables, "Order", "Builder", "Rows", "Rows given in")
    steps = []
    for order, builder, count, _ in rows:
        names = re.findall(r"`(\w+)`", builder)
        if names == ["init_port_types"]:
            # The keypad and keyboard rows, appended by the table build itself.
            names = [None]
        each = re.match(r"(\d+)", count)
        check(each, "bad row count %r" % count)
        if len(names) > 1:
            check("each" in count, "several builders without a count each: %r" % count)
        for name in names:
            steps.append((name, int(each.group(1))))
        span = re.fullmatch(r"(\d+)(?: to (\d+))?", order)
        check(span, "bad order %r" % order)
        check(len(names) == (int(span.group(2) or span.group(1)) - int(span.group(1)) + 1), "order %r with %d builders" % (order, len(names)))
    return steps


def read_reserved_rows(lines):
    text = " ".join(lines)
    match = re.search(r"Make room for (\d+) rows", text)
    check(match, "no reserved row count")
    return int(match.group(1))


# ---------------------------------------------------------------------------------------------
# Rows


class Row:
    def __init__(self, type_name, group, player, token, name, standard, increment="", decrement=""):
        self.type_name = type_name
        self.group = group
        self.player = player
        self.token = token
        self.name = name
        self.standard = standard
        self.increment = increment
        self.decrement = decrement


def group_in(text):
    """The single `IPG_...` group that the text before a table names."""
    found = sorted(set(re.findall(r"group `(IPG_\w+)`", text)))
    check(len(found) == 1, "text names groups %r: %r" % (found, text[:120]))
    return found[0]


def player_token(token, player):
    check(token.startswith("P1_"), "player-1 token without P1_: %r" % token)
    return "P%d_%s" % (player, token[3:])


def renumber(seq, classes, old, new):
    """Device number old of the given classes becomes new in every code of seq."""
    pattern = re.compile(r"^(%s)_%d_" % ("|".join(classes), old))
    return " ".join(pattern.sub(lambda m: "%s_%d_" % (m.group(1), new), token) for token in seq.split())


def on_keyboard(seq, keyboard):
    """A key of the first keyboard moved to keyboard number keyboard (counted from 1)."""
    if keyboard == 1 or seq == "":
        return seq
    tokens = seq.split()
    check(len(tokens) == 1 and tokens[0].startswith("KEYCODE_") and tokens[0].count("_") == 1,
          "panel default is not one key of the first keyboard: %r" % seq)
    return "KEYCODE_%d_%s" % (keyboard, tokens[0][len("KEYCODE_"):])


def read_player_rows(all_tables):
    """Builders of the player, panel, machine-switch and keypad rows -> row factories."""
    builders = {}

    # Player standard controls: players 1 to 5 are columns; 6 to 10 follow player 5.
    ((before, header, rows),) = table_with_header(
        all_tables, "Type", "Token of player 1", "Name", "Player 1", "Player 2", "Player 3", "Player 4", "Player 5")
    check("Players 6 to 10 have the defaults of player 5 with the joystick number equal to the player number" in before,
          "player 6 to 10 rule not found")
    columns = len(header) - 3

    def player_rows(player, rows=rows):
        result = []
        for row in rows:
            if player <= columns:
                seq = sequence(row[2 + player])
            else:
                seq = sequence(row[2 + columns])
                check(all(not re.match(r"^(MOUSECODE|GUNCODE|KEYCODE)_", t) for t in seq.split()),
                      "player %d column holds more than joystick codes: %r" % (columns, seq))
                seq = renumber(seq, ["JOYCODE"], columns, player)
            result.append(Row(ident(row[0]), "IPG_PLAYER%d" % player, player - 1,
                              player_token(quoted(row[1]), player), quoted(row[2]), seq))
        return result

    for player in range(1, PLAYERS + 1):
        builders["emplace_core_types_p%d" % player] = lambda player=player: player_rows(player)

    # Mahjong and hanafuda panels: player 1's key on keyboard n for player n.
    panels = table_with_header(all_tables, "Type", "Token of player 1", "Name", "Player 1")
    check(len(panels) == 2, "expected the mahjong and hanafuda tables")
    for before, header, rows in panels:
        kinds = {ident(row[0]).split("_")[1] for row in rows}
        check(len(kinds) == 1, "panel table mixes %r" % kinds)
        kind = kinds.pop().lower()
        check("keyboard" in before, "panel table without its keyboard rule")

        def panel_rows(player, rows=rows):
            return [Row(ident(row[0]), "IPG_PLAYER%d" % player, player - 1, player_token(quoted(row[1]), player),
                        quoted(row[2]), on_keyboard(sequence(row[3]), player)) for row in rows]

        for player in range(1, PLAYERS + 1):
            builders["emplace_core_types_p%d_%s" % (player, kind)] = lambda player=player, f=panel_rows: f(player)

    # Builder-keyed tables: gambling panels, machine switches and the keypad rows.
    for before, header, rows in table_with_header(all_tables, "Builder", "Type", "Token", "Name", "Default"):
        group = group_in(before)
        player = 0
        for builder, type_cell, token, name, default in rows:
            builder = ident(builder)
            key = None if builder == "init_port_types" else builder
            builders.setdefault(key, [])
            builders[key].append(Row(ident(type_cell), group, player, quoted(token), quoted(name), sequence(default)))
    return builders


def read_ui_rows(all_tables, section_lines):
    builders = {}
    ((before, _, rows),) = table_with_header(all_tables, "Type", "Token", "Name", "Default")
    group = group_in(before)
    builders["emplace_core_types_ui"] = [
        Row(ident(t), group, 0, quoted(token), quoted(name), sequence(default)) for t, token, name, default in rows]

    # Host rows are described in one sentence: a type range, a token range, a group, no name.
    text = " ".join(section_lines)
    match = re.search(r"Host rows \(`(\w+)`\): (\d+) rows, `(\w+)` to `(\w+)` in order, with the tokens \"(\w+)\" to \"(\w+)\", "
                      r"group `(IPG_\w+)`, no name \(null\) and an empty default", text)
    check(match, "host row sentence not found")
    types = expand_range(match.group(3), match.group(4))
    tokens = expand_range(match.group(5), match.group(6))
    check(len(types) == len(tokens) == int(match.group(2)), "host row ranges")
    builders[match.group(1)] = [Row(t, match.group(7), 0, token, None, "") for t, token in zip(types, tokens)]

    ((before, _, rows),) = table_with_header(all_tables, "Type", "Token", "Group")
    name = re.search(r"\(`(\w+)`\): \d+ rows in this order, group `IPG_\w+`, no name \(null\), empty default", before)
    check(name, "placeholder sentence not found")
    builders[name.group(1)] = [Row(ident(t), ident(g), 0, quoted(token), None, "") for t, token, g in rows]
    return builders


def read_analog_rows(all_tables, section_lines, types):
    text = " ".join(section_lines)
    ((_, header, rows),) = table_with_header(
        all_tables, "type (value)", "token of player 1", "name of player 1", "standard", "increment", "decrement")
    base = []
    for type_cell, token, name, standard, increment, decrement in rows:
        match = re.fullmatch(r"`(\w+)` \((\d+)\)", type_cell)
        check(match, "bad analog type cell %r" % type_cell)
        check(types[match.group(1)] == int(match.group(2)), "analog type %s stated as %s" % match.groups())
        base.append((match.group(1), quoted(token), quoted(name), sequence(standard), sequence(increment), sequence(decrement)))

    # Rule 2: the names listed as the exception keep their text for every player.
    exception = re.search(r"The pedal rows are the exception: every player has the same name, (.*?)\. ", text)
    check(exception, "name exception not found")
    same_name = set(re.findall(r'"([^"]*)"', exception.group(1)))
    check(len(same_name) == 3, "name exception %r" % same_name)

    # Rule 3: the empty standard sequences.
    empty_standard = re.search(r"The sequences of (\w+) are empty for every player", text)
    check(empty_standard, "empty standard rule not found")

    # Rule 4: increment / decrement keys of the axis types by player.
    ((_, header4, rows4),) = table_with_header(
        all_tables, "rows", "player 1 (increment / decrement)", "player 2", "player 3")
    check("players 4 to 10 have empty increment and decrement sequences" in text, "rule for players 4 to 10 not found")
    keys = {}
    for row in rows4:
        listed = row[0].split(":")[-1]
        names = [n.strip() for n in listed.split(",")]
        for column in range(1, len(header4)):
            cell = row[column].strip()
            if cell == "*empty*":
                pair = ("", "")
            else:
                halves = cell.split(" / ")
                check(len(halves) == 2, "bad key pair %r" % cell)
                pair = (sequence(halves[0]), sequence(halves[1]))
            for name in names:
                keys[("IPT_" + name, column)] = pair

    # Rule 5: the pedals' increments by player; decrements are empty.
    ((_, header5, rows5),) = table_with_header(all_tables, "player", "PEDAL", "PEDAL2", "PEDAL3")
    check("the decrement sequence of every pedal row is empty" in text, "pedal decrement rule not found")
    pedal = {}
    for row in rows5:
        numbered = re.fullmatch(r"n = (\d+) to (\d+)", row[0])
        players = range(int(numbered.group(1)), int(numbered.group(2)) + 1) if numbered else [int(row[0])]
        for player in players:
            for column in range(1, len(header5)):
                cell = row[column].replace("_n_", "_%d_" % player) if numbered else row[column]
                pedal[("IPT_" + header5[column], player)] = sequence(cell)

    def expand(entry):
        type_name, token1, name1, standard1, increment1, decrement1 = entry
        suffix = type_name[len("IPT_"):]
        check(token1 == "P1_" + suffix, "player-1 token %r of %s" % (token1, type_name))
        is_pedal = (type_name, 1) in pedal
        if is_pedal:
            check(pedal[(type_name, 1)] == increment1 and decrement1 == "", "player-1 pedal keys of %s differ" % type_name)
        else:
            check(keys.get((type_name, 1)) == (increment1, decrement1), "player-1 keys of %s differ" % type_name)
        if type_name == "IPT_" + empty_standard.group(1):
            check(standard1 == "", "player-1 standard of %s not empty" % type_name)
        rows = []
        for player in range(1, PLAYERS + 1):
            token = "P%d_%s" % (player, suffix)
            name = name1 if (player == 1 or name1 in same_name) else "%s %d" % (name1, player)
            standard = renumber(standard1, ["MOUSECODE", "JOYCODE", "GUNCODE"], 1, player)
            if is_pedal:
                increment, decrement = pedal[(type_name, player)], ""
            else:
                increment, decrement = keys.get((type_name, player), ("", ""))
            rows.append(Row(type_name, "IPG_PLAYER%d" % player, player - 1, token, name, standard, increment, decrement))
        return rows

    builders = {}
    order = []
    for entry in base:
        builder = "emplace_core_types_" + entry[0][len("IPT_"):].lower()
        builders[builder] = expand(entry)
        order.append(builder)
    return builders, order


# ---------------------------------------------------------------------------------------------


SECTION_HOST_GLUE = "Host input glue"
HOST_ITEM = re.compile(r"^`ITEM_ID_([A-Z0-9_]+)`$")


def host_sequence(cell):
    """`ITEM_ID_F12` `ITEM_ID_LALT` NOT `ITEM_ID_LSHIFT` -> KEYCODE_F12 KEYCODE_LALT NOT KEYCODE_LSHIFT."""
    tokens = []
    for word in cell.split():
        if word in ("NOT", "OR"):
            tokens.append(word)
            continue
        match = HOST_ITEM.match(word)
        check(match, "not a key of the host table: %r in %r" % (word, cell))
        tokens.append("KEYCODE_" + match.group(1))
    return sequence(" ".join(tokens))


def read_host_changes(lines):
    """{type name: (token or None, name or None, standard or None)}: None keeps the core's."""
    ((_, _, rows),) = table_with_header(tables(section(lines, SECTION_HOST_GLUE)), "Input type", "Token, name",
                                        "Standard default sequence", "Meaning")
    changes = {}
    for type_cell, naming, standard, _ in rows:
        match = re.fullmatch(r"`(IPT_\w+)` \((\d+)\)", type_cell)
        check(match, "bad input type cell %r" % type_cell)
        type_name = match.group(1)
        if naming == "unchanged":
            token = name = None
        else:
            parts = re.fullmatch(r'("[^"]*"), ("[^"]*")', naming)
            check(parts, "bad token and name cell %r" % naming)
            token, name = quoted(parts.group(1)), quoted(parts.group(2))
        # "see below": the UI toggle follows "uimodekey", whose default changes nothing.
        seq = None if standard == "see below" else host_sequence(standard)
        check(type_name not in changes, "host row %s twice" % type_name)
        changes[type_name] = (token, name, seq, int(match.group(2)))
    check(len(changes) == 9, "%d host rows read, 9 expected" % len(changes))
    return changes


def main(argv):
    host_changes = None
    if len(argv) == 4 and argv[1] == "--host":
        with open(argv[2], encoding="utf-8") as source:
            host_changes = read_host_changes(source.read().split("\n"))
        argv = [argv[0], argv[3]]
    if len(argv) != 2:
        sys.stderr.write("usage: %s [--host HOST.md] DOCUMENT.md\n" % argv[0])
        return 2
    with open(argv[1], encoding="utf-8") as source:
        lines = source.read().split("\n")

    table_part = section(lines, SECTION_TYPE_TABLE)
    player_part = section(lines, SECTION_PLAYER_ROWS)
    ui_part = section(lines, SECTION_UI_ROWS)
    analog_part = section(lines, SECTION_ANALOG_ROWS)

    types = read_types(table_part)
    groups = read_groups(table_part)
    steps = read_build_order(tables(table_part))
    reserved = read_reserved_rows(table_part)

    builders = read_player_rows(tables(player_part))
    builders.update(read_ui_rows(tables(ui_part), ui_part))
    analog, analog_order = read_analog_rows(tables(analog_part), analog_part, types)
    builders.update(analog)

    step_names = [name for name, _ in steps]
    check([n for n in step_names if n in analog] == analog_order, "analog tables not in build order")

    out = []
    seen_pairs = set()
    seen_tokens = set()
    for name, count in steps:
        check(name in builders, "no rows for builder %s" % name)
        rows = builders[name]() if callable(builders[name]) else builders[name]
        check(len(rows) == count, "builder %s gives %d rows, %d stated" % (name, len(rows), count))
        for row in rows:
            check(row.type_name in types, "unknown type %s" % row.type_name)
            check(row.group in groups, "unknown group %s" % row.group)
            pair = (row.type_name, row.player)
            check(pair not in seen_pairs, "pair %r twice" % (pair,))
            check(row.token not in seen_tokens, "token %s twice" % row.token)
            seen_pairs.add(pair)
            seen_tokens.add(row.token)
            out.append(row)
    check(len(out) == reserved, "%d rows built, %d stated" % (len(out), reserved))

    if host_changes is not None:
        applied = set()
        for index, row in enumerate(out):
            if row.type_name not in host_changes:
                continue
            token, name, standard, number = host_changes[row.type_name]
            check(types[row.type_name] == number, "host row %s numbered %d, enumerated %d" % (row.type_name, number, types[row.type_name]))
            check(row.type_name not in applied, "host type %s in several rows" % row.type_name)
            applied.add(row.type_name)
            if token is not None:
                row.token, row.name = token, name
            if standard is not None:
                row.standard = standard
        check(applied == set(host_changes), "host rows without a core row: %r" % sorted(set(host_changes) - applied))

    write = sys.stdout.write
    for index, row in enumerate(out):
        fields = [str(index), str(types[row.type_name]), str(groups[row.group]), str(row.player), row.token,
                  row.name if row.name is not None else "", row.standard, row.increment, row.decrement]
        for field in fields:
            check("\t" not in field and "\n" not in field, "field with a tab or newline: %r" % field)
        write("\t".join(fields) + "\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except ReadError as error:
        sys.stderr.write("gen_input_types: %s\n" % error)
        sys.exit(1)
