"""Writes random debugger expressions with the values Python integers give them.

Usage: expr_judge.py SEED COUNT

Each expression is built as a tree, written out with the parentheses its precedence needs (in
symbol and word spellings, numbers in every prefix and the default base 16), and evaluated here
by the language's own rules: values are unsigned 64-bit; an operator takes its right operand
first, then its left; a symbol or a memory reference is read only when an operator takes it as
a value, and an assignment stores after its result is known. Every row starts from the same
state: temp0..temp9 are 0 and the RAM's byte at address a is (a * 37 + 11) & 0xff, little-endian.

One row per expression, tab-separated:
    EXPRESSION  v HEXVALUE | e CODE OFFSET  T0,..,T9 in hexadecimal  changed bytes as ADDR=VALUE;..
"""

import random
import sys

MASK = (1 << 64) - 1
RAM_BYTES = 0x800
ERR_DIVIDE_BY_ZERO = 10


INITIAL_RAM = bytes((a * 37 + 11) & 0xFF for a in range(RAM_BYTES))


class ExprError(Exception):
    def __init__(self, code, offset):
        super().__init__(code, offset)
        self.code = code
        self.offset = offset


class State:
    def __init__(self):
        self.temps = [0] * 10
        self.ram = bytearray(INITIAL_RAM)
        self.written = set()

    def read(self, ref):
        kind = ref[0]
        if kind == 'num':
            return ref[1]
        if kind == 'sym':
            return self.temps[ref[1]]
        size, address = ref[1], ref[2]
        return int.from_bytes(self.ram[address:address + size], 'little')

    def write(self, ref, value):
        if ref[0] == 'sym':
            self.temps[ref[1]] = value & MASK
        else:
            size, address = ref[1], ref[2]
            self.ram[address:address + size] = (value & ((1 << (8 * size)) - 1)).to_bytes(size, 'little')
            self.written.update(range(address, address + size))


# Binary operators: (name, level, symbol spellings, word spellings, function). The word "and" is
# the logical and at the level of "&".
def divide(l, r):
    return l // r


def modulo(l, r):
    return l % r


BINARY = [
    ('mul', 3, ['*'], ['times', 'mul'], lambda l, r: l * r),
    ('div', 3, ['/'], ['div'], divide),
    ('mod', 3, ['%'], ['mod'], modulo),
    ('add', 4, ['+'], ['plus'], lambda l, r: l + r),
    ('sub', 4, ['-'], ['minus'], lambda l, r: l - r),
    ('shl', 5, ['<<'], ['lshift'], lambda l, r: l << (r % 64)),
    ('shr', 5, ['>>'], ['rshift'], lambda l, r: l >> (r % 64)),
    ('lt', 6, ['<'], ['lt'], lambda l, r: int(l < r)),
    ('le', 6, ['<='], ['le'], lambda l, r: int(l <= r)),
    ('gt', 6, ['>'], ['gt'], lambda l, r: int(l > r)),
    ('ge', 6, ['>='], ['ge'], lambda l, r: int(l >= r)),
    ('eq', 7, ['=='], ['eq'], lambda l, r: int(l == r)),
    ('ne', 7, ['!='], ['ne'], lambda l, r: int(l != r)),
    ('band', 8, ['&'], ['band'], lambda l, r: l & r),
    ('land8', 8, [], ['and'], lambda l, r: int(l != 0 and r != 0)),
    ('bxor', 9, ['^'], ['bxor'], lambda l, r: l ^ r),
    ('bor', 10, ['|'], ['bor'], lambda l, r: l | r),
    ('land', 11, ['&&'], [], lambda l, r: int(l != 0 and r != 0)),
    ('lor', 12, ['||'], ['or'], lambda l, r: int(l != 0 or r != 0)),
]

UNARY = [
    ('not', ['!'], ['not'], lambda v: int(v == 0)),
    ('bnot', ['~'], ['bnot'], lambda v: ~v),
    ('plus', ['+'], [], lambda v: v),
    ('neg', ['-'], [], lambda v: -v),
]

COMPOUND = [
    ('*=', lambda o, r: o * r), ('/=', divide), ('%=', modulo), ('+=', lambda o, r: o + r),
    ('-=', lambda o, r: o - r), ('<<=', lambda o, r: o << (r % 64)), ('>>=', lambda o, r: o >> (r % 64)),
    ('&=', lambda o, r: o & r), ('^=', lambda o, r: o ^ r), ('|=', lambda o, r: o | r),
]


class Node:
    level = 0
    off = 0


class Num(Node):
    def __init__(self, value, text):
        self.value = value & MASK
        self.text = text

    def render(self, out):
        self.off = out.pos
        out.emit(self.text)

    def eval(self, st):
        return ('num', self.value, self.off)


class Var(Node):
    def __init__(self, index, text):
        self.index = index
        self.text = text

    def render(self, out):
        self.off = out.pos
        out.emit(self.text)

    def eval(self, st):
        return ('sym', self.index, self.off)


class Mem(Node):
    level = 2
    sizes = {'b': 1, 'w': 2, 'd': 4, 'q': 8}

    def __init__(self, spec, address):
        self.spec = spec
        self.size = Mem.sizes[spec.rstrip('@!')[-1]]
        self.address = address

    def render(self, out):
        out.emit(self.spec)
        render_child(self.address, out, 2, 'right', True)

    def eval(self, st):
        a = self.address.eval(st)
        address = st.read(a) & 0xFFFFFFFF
        return ('mem', self.size, address, a[-1])


class Unary(Node):
    level = 2

    def __init__(self, op, text, operand):
        self.op = op
        self.text = text
        self.operand = operand

    def render(self, out):
        out.emit(self.text)
        # Two signs in a row would read as an increment.
        if self.text.isalpha() or self.text in '+-':
            out.emit(' ')
        render_child(self.operand, out, 2, 'right', True)

    def eval(self, st):
        v = self.operand.eval(st)
        x = st.read(v)
        return ('num', self.op[3](x) & MASK, v[-1])


class Binary(Node):
    def __init__(self, op, text, left, right):
        self.op = op
        self.level = op[1]
        self.text = text
        self.left = left
        self.right = right

    def render(self, out):
        render_child(self.left, out, self.level, 'left', False)
        out.emit(' ' + self.text + ' ')
        render_child(self.right, out, self.level, 'right', False)

    def eval(self, st):
        vl = self.left.eval(st)
        vr = self.right.eval(st)
        r = st.read(vr)
        lv = st.read(vl)
        if self.op[0] in ('div', 'mod') and r == 0:
            raise ExprError(ERR_DIVIDE_BY_ZERO, vr[-1])
        return ('num', self.op[4](lv, r) & MASK, min(vl[-1], vr[-1]))


class Comma(Node):
    level = 14

    def __init__(self, left, right):
        self.left = left
        self.right = right

    def render(self, out):
        render_child(self.left, out, 14, 'left', False)
        out.emit(', ')
        render_child(self.right, out, 14, 'right', False)

    def eval(self, st):
        vl = self.left.eval(st)
        vr = self.right.eval(st)
        r = st.read(vr)
        st.read(vl)
        return ('num', r, vr[-1])


class Assign(Node):
    level = 13

    def __init__(self, target, op, right):
        self.target = target
        self.op = op  # None for "="
        self.right = right

    def render(self, out):
        render_child(self.target, out, 13, 'left', True)
        out.emit(' ' + (self.op[0] if self.op else '=') + ' ')
        render_child(self.right, out, 13, 'right', True)

    def eval(self, st):
        vt = self.target.eval(st)
        vr = self.right.eval(st)
        r = st.read(vr)
        if not self.op:
            st.write(vt, r)
            return ('num', r, vr[-1])
        if self.op[0] in ('/=', '%=') and r == 0:
            raise ExprError(ERR_DIVIDE_BY_ZERO, vr[-1])
        old = st.read(vt)
        value = self.op[1](old, r) & MASK
        st.write(vt, value)
        return ('num', value, min(vt[-1], vr[-1]))


class Step(Node):
    def __init__(self, target, up, prefix):
        self.target = target
        self.up = up
        self.prefix = prefix
        self.level = 2 if prefix else 1

    def render(self, out):
        sign = '++' if self.up else '--'
        if self.prefix:
            out.emit(sign)
            self.target.render(out)
        else:
            self.target.render(out)
            out.emit(sign)

    def eval(self, st):
        vt = self.target.eval(st)
        old = st.read(vt)
        new = (old + (1 if self.up else -1)) & MASK
        st.write(vt, new)
        return ('num', new if self.prefix else old, vt[-1])


class Out:
    def __init__(self):
        self.parts = []
        self.pos = 0

    def emit(self, text):
        self.parts.append(text)
        self.pos += len(text)

    def text(self):
        return ''.join(self.parts)


def render_child(child, out, parent_level, side, parent_rtl):
    level = child.level
    # A postfix step is followed by an operator that it would turn unary: keep it enclosed.
    if isinstance(child, Step) and not child.prefix:
        needs = True
    elif level < parent_level:
        needs = False
    elif level == parent_level:
        needs = (side == 'left') if parent_rtl else (side == 'right')
    else:
        needs = True
    if needs:
        out.emit('(')
        child.render(out)
        out.emit(')')
    else:
        child.render(out)


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def value(self):
        r = self.rng
        kind = r.randrange(6)
        if kind == 0:
            return r.randrange(0, 20)
        if kind == 1:
            return 1 << r.randrange(64)
        if kind == 2:
            return MASK - r.randrange(4)
        if kind == 3:
            return r.randrange(1 << 16)
        return r.getrandbits(64)

    def number(self, value=None):
        r = self.rng
        v = self.value() if value is None else value
        form = r.randrange(7)
        if form == 0:
            return Num(v, '$%x' % v)
        if form == 1:
            return Num(v, ('0x%x' if r.randrange(2) else '0X%X') % v)
        if form == 2:
            return Num(v, '0o%o' % v)
        if form == 3 and v < (1 << 20):
            return Num(v, '0b' + format(v, 'b'))
        if form == 4:
            return Num(v, '#%d' % v)
        if form == 5 and 0 < v < (1 << 24):
            text = bytes.fromhex('%06x' % v).lstrip(b'\0')
            if all(32 <= c < 127 for c in text):
                quoted = text.decode('ascii').replace("'", "''")
                return Num(v, "'" + quoted + "'")
        # The default base: no leading zero, so that no prefix is read.
        text = '%x' % v
        return Num(v, text.upper() if r.randrange(2) else text)

    def var(self):
        i = self.rng.randrange(10)
        return Var(i, ('TEMP%d' if self.rng.randrange(4) == 0 else 'temp%d') % i)

    def mem(self, depth):
        r = self.rng
        space = r.choice(['', 'p', 'lp', 'pp', 'r'])
        size = r.choice('bwdq')
        mark = r.choice('@!')
        if r.randrange(3) or depth <= 0:
            address = self.number(r.randrange(0x3F9))
        else:
            address = Binary(BINARY[13], '&', self.expr(depth - 1), self.number(0x3F8))
        return Mem(space + size + mark, address)

    def lvalue(self, depth):
        return self.var() if self.rng.randrange(3) else self.mem(depth)

    def expr(self, depth):
        r = self.rng
        if depth <= 0:
            choice = r.randrange(4)
            if choice == 0:
                return self.var()
            if choice == 1:
                return self.mem(0)
            return self.number()
        kind = r.randrange(12)
        if kind <= 3:
            op = r.choice(BINARY)
            spellings = op[2] + op[3]
            text = r.choice(spellings)
            left = self.expr(depth - 1)
            if op[0] in ('shl', 'shr') and r.randrange(2):
                right = self.number(r.randrange(131))
            elif op[0] in ('div', 'mod') and r.randrange(4) == 0:
                right = r.choice([self.number(0), Binary(BINARY[4], '-', Var(3, 'temp3'), Var(3, 'temp3'))])
            else:
                right = self.expr(depth - 1)
            return Binary(op, text, left, right)
        if kind == 4:
            op = r.choice(UNARY)
            return Unary(op, r.choice(op[1] + op[2]), self.expr(depth - 1))
        if kind == 5:
            return Comma(self.expr(depth - 1), self.expr(depth - 1))
        if kind == 6:
            return Assign(self.lvalue(depth - 1), None, self.expr(depth - 1))
        if kind == 7:
            return Assign(self.lvalue(depth - 1), r.choice(COMPOUND), self.expr(depth - 1))
        if kind == 8:
            prefix = r.randrange(2) == 0
            target = self.lvalue(depth - 1) if prefix else self.var()
            return Step(target, r.randrange(2) == 0, prefix)
        if kind == 9:
            return self.mem(depth - 1)
        return self.expr(depth - 1)


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    gen = Generator(seed)
    out_lines = []
    for _ in range(count):
        tree = gen.expr(gen.rng.randrange(1, 6))
        out = Out()
        tree.render(out)
        text = out.text()
        st = State()
        try:
            result = tree.eval(st)
            result = 'v %x' % (st.read(result) & MASK)
        except ExprError as err:
            result = 'e %d %d' % (err.code, err.offset)
        temps = ','.join('%x' % t for t in st.temps)
        changed = ';'.join('%x=%x' % (a, st.ram[a]) for a in sorted(st.written) if st.ram[a] != INITIAL_RAM[a])
        out_lines.append('\t'.join([text, result, temps, changed]))
    sys.stdout.write('\n'.join(out_lines) + '\n')


if __name__ == '__main__':
    main()
