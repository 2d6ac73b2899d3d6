#!/usr/bin/python3
"""Peers that misbehave on the accessibility bus, for tovrel_bus_guest_e2e.sh,
and the program's run measured beside them.

  bus_guest_peer.py silent SOCKET [--auth]
      Listens on SOCKET and never answers a client; with --auth it accepts
      the client's authentication and then answers nothing, not even Hello.
  bus_guest_peer.py registry ADDRESS [--refuse-embed-after SECONDS]
      The accessibility registry on the bus at ADDRESS, with one listener,
      so that an application registers at once; it takes the application in,
      or refuses it that late.
  bus_guest_peer.py run ADDRESS [--flood KIND:CONNECTIONS:CALLS]
                    [--stop PID] -- PROGRAM...
      Starts PROGRAM in the current directory, finds it on the bus at
      ADDRESS (when a flood or a stop is asked for), floods it with calls
      that it must answer (KIND cache: the cache's GetItems; long: calls
      on paths of 32 000 parts) from CONNECTIONS connections that read no
      reply, and stops the bus daemon PID once the calls are sent. Prints
      "saved_ms=N exit_ms=N exit_code=N peak_kb=N": when resetw.dat first
      changed, when the program ended, how, and its peak memory. The
      program gets 60 s; after that it is killed and exit_ms is -1.

  bus_guest_peer.py answers ADDRESS PID
      Checks what the program on the bus at ADDRESS, process PID, answers
      to calls that are wrong or do nothing: bad arguments, a Set of a
      read-only property, actions that do not exist.

Only the standard library is used, and the D-Bus messages are written by
hand, so that a flood costs this side little and is never read.
"""
import argparse
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

BUS = ('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus')
REGISTRY_NAME = 'org.a11y.atspi.Registry'
LIMIT_SECONDS = 60


# --- Writing and reading messages --------------------------------------------

class Writer:
    def __init__(self):
        self.data = bytearray()

    def pad(self, n):
        self.data += b'\0' * (-len(self.data) % n)

    def byte(self, value):
        self.data.append(value)

    def u32(self, value):
        self.pad(4)
        self.data += struct.pack('<I', value)

    def i32(self, value):
        self.pad(4)
        self.data += struct.pack('<i', value)

    def string(self, value):
        encoded = value.encode()
        self.u32(len(encoded))
        self.data += encoded + b'\0'

    def signature(self, value):
        encoded = value.encode()
        self.byte(len(encoded))
        self.data += encoded + b'\0'


def message(kind, serial, fields, signature='', body=b'', reply_serial=None):
    """A whole message: KIND 1 call, 2 return, 3 error; FIELDS (code, type, value)."""
    if signature:
        fields = fields + [(8, 'g', signature)]
    if reply_serial is not None:
        fields = fields + [(5, 'u', reply_serial)]
    head = Writer()
    head.data += bytes([ord('l'), kind, 0, 1])
    head.u32(len(body))
    head.u32(serial)
    array = Writer()
    array.data += bytes(16)  # the fixed part and the array's length come first
    for code, type_code, value in fields:
        array.pad(8)
        array.byte(code)
        array.signature(type_code)
        if type_code == 'u':
            array.u32(value)
        elif type_code == 'g':
            array.signature(value)
        else:
            array.string(value)
    length = len(array.data) - 16
    array.pad(8)
    head.u32(length)
    return bytes(head.data) + bytes(array.data[16:]) + body


def call(serial, destination, path, interface, member, signature='', body=b''):
    fields = [(1, 'o', path), (3, 's', member), (6, 's', destination)]
    if interface:
        fields.append((2, 's', interface))
    return message(1, serial, fields, signature, body)


def body_of(signature, *values):
    writer = Writer()
    for type_code, value in zip(signature, values):
        if type_code == 's':
            writer.string(value)
        elif type_code == 'u':
            writer.u32(value)
        elif type_code == 'i':
            writer.i32(value)
    return bytes(writer.data)


def references_of(body):
    """The (bus name, path) pairs of a body that is one array of them."""
    (length,) = struct.unpack('<I', body[:4])
    offset, end, pairs = 8, 8 + length, []
    while offset < end:
        offset += -offset % 8
        pair = []
        for _ in range(2):
            offset += -offset % 4
            (size,) = struct.unpack('<I', body[offset:offset + 4])
            pair.append(body[offset + 4:offset + 4 + size].decode())
            offset += 5 + size
        pairs.append(tuple(pair))
    return pairs


def read_exactly(sock, count):
    data = b''
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError('the bus closed the connection')
        data += chunk
    return data


def read_message(sock):
    """(type, serial, fields by code, body) of the next message."""
    fixed = read_exactly(sock, 16)
    kind = fixed[1]
    body_length, serial, fields_length = struct.unpack('<III', fixed[4:16])
    rest = read_exactly(sock, fields_length + (-fields_length % 8) + body_length)
    fields = {}
    data = fixed + rest
    offset = 16
    end = 16 + fields_length
    while offset < end:
        offset += -offset % 8
        code = data[offset]
        sig_length = data[offset + 1]
        type_code = chr(data[offset + 2])
        offset += 3 + sig_length
        if type_code != 'g':
            offset += -offset % 4
        if type_code == 'u':
            fields[code] = struct.unpack('<I', data[offset:offset + 4])[0]
            offset += 4
        elif type_code == 'g':
            length = data[offset]
            fields[code] = data[offset + 1:offset + 1 + length].decode()
            offset += 2 + length
        else:
            length = struct.unpack('<I', data[offset:offset + 4])[0]
            fields[code] = data[offset + 4:offset + 4 + length].decode()
            offset += 5 + length
    body_start = end + (-end % 8)
    return kind, serial, fields, data[body_start:body_start + body_length]


def strings_of(body):
    """The strings of a body that is one array of strings."""
    (length,) = struct.unpack('<I', body[:4])
    offset, names = 4, []
    while offset < 4 + length:
        offset += -offset % 4
        (size,) = struct.unpack('<I', body[offset:offset + 4])
        names.append(body[offset + 4:offset + 4 + size].decode())
        offset += 5 + size
    return names


def socket_path(address):
    for entry in address.split(';'):
        transport, _, keys = entry.partition(':')
        if transport != 'unix':
            continue
        for pair in keys.split(','):
            key, _, value = pair.partition('=')
            value = _unescape(value)
            if key == 'path':
                return value
            if key == 'abstract':
                return b'\0' + value
    raise SystemExit(f'no Unix socket in {address}')


def _unescape(value):
    out, i = bytearray(), 0
    while i < len(value):
        if value[i] == '%':
            out.append(int(value[i + 1:i + 3], 16))
            i += 3
        else:
            out += value[i].encode()
            i += 1
    return bytes(out)


class Connection:
    """A client connection, authenticated and said hello to."""

    def __init__(self, address):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(socket_path(address))
        uid = str(os.getuid()).encode().hex()
        self.sock.sendall(b'\0AUTH EXTERNAL ' + uid.encode() + b'\r\n')
        line = b''
        while not line.endswith(b'\r\n'):
            line += read_exactly(self.sock, 1)
        if not line.startswith(b'OK'):
            raise SystemExit(f'the bus refused us: {line!r}')
        self.sock.sendall(b'BEGIN\r\n')
        self.serial = 0
        self.name = self.ask(*BUS, 'Hello')[2][4:].split(b'\0')[0].decode()

    def ask(self, destination, path, interface, member, signature='', *values):
        """Sends a call and reads until its answer: (type, fields, body)."""
        self.serial += 1
        serial = self.serial
        self.sock.sendall(call(serial, destination, path, interface, member, signature,
                               body_of(signature, *values)))
        while True:
            kind, _, fields, body = read_message(self.sock)
            if kind in (2, 3) and fields.get(5) == serial:
                return kind, fields, body

    def send(self, kind, fields, signature='', body=b'', reply_serial=None):
        self.serial += 1
        self.sock.sendall(message(kind, self.serial, fields, signature, body, reply_serial))

    def name_of_process(self, pid, limit):
        """The unique name of the connection that process PID holds."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            _, _, body = self.ask(*BUS, 'ListNames')
            for name in strings_of(body):
                if not name.startswith(':') or name == self.name:
                    continue
                kind, _, answer = self.ask(*BUS, 'GetConnectionUnixProcessID', 's', name)
                if kind == 2 and struct.unpack('<I', answer[:4])[0] == pid:
                    return name
            time.sleep(0.02)
        return None


# --- The peers -------------------------------------------------------------------

def silent(arguments):
    """Accepts clients and leaves them waiting."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(arguments.socket)
    server.listen(16)
    clients = []
    while True:
        client, _ = server.accept()
        clients.append(client)
        if arguments.auth:
            data = b''
            while b'BEGIN\r\n' not in data:
                chunk = client.recv(4096)
                if not chunk:
                    break
                data += chunk
                if b'AUTH' in data and b'OK ' not in data and data.endswith(b'\r\n'):
                    client.sendall(b'OK 0123456789abcdef0123456789abcdef\r\n')
                    data += b'OK '
                if b'NEGOTIATE_UNIX_FD' in data and data.endswith(b'\r\n') and b'AGREE' not in data:
                    client.sendall(b'AGREE_UNIX_FD\r\n')
                    data += b'AGREE'


def registry(arguments):
    """A registry with one listener: answers GetRegisteredEvents and Embed."""
    bus = Connection(arguments.address)
    bus.ask(*BUS, 'RequestName', 'su', REGISTRY_NAME, 0)
    refusals = []
    while True:
        now = time.monotonic()
        for due, sender, serial in [r for r in refusals if r[0] <= now]:
            refusals.remove((due, sender, serial))
            fields = [(4, 's', 'org.freedesktop.DBus.Error.Failed'), (6, 's', sender)]
            bus.send(3, fields, 's', body_of('s', 'refused'), reply_serial=serial)
        # A refusal due soon must not wait behind a read.
        bus.sock.settimeout(0.05 if refusals else None)
        try:
            kind, serial, fields, _ = read_message(bus.sock)
        except socket.timeout:
            continue
        if kind != 1:
            continue
        member, sender = fields.get(3), fields.get(7)
        if member == 'GetRegisteredEvents':
            listener = Writer()
            listener.u32(0)
            listener.pad(8)
            start = len(listener.data)
            listener.string(bus.name)
            listener.string('object:')
            listener.data[0:4] = struct.pack('<I', len(listener.data) - start)
            bus.send(2, [(6, 's', sender)], 'a(ss)', bytes(listener.data), reply_serial=serial)
        elif member == 'Embed' and arguments.refuse_embed_after is not None:
            refusals.append((time.monotonic() + arguments.refuse_embed_after, sender, serial))
        elif member == 'Embed':
            desktop = Writer()
            desktop.string(bus.name)
            desktop.string('/org/a11y/atspi/accessible/root')
            bus.send(2, [(6, 's', sender)], '(so)', bytes(desktop.data), reply_serial=serial)
        else:
            fields = [(4, 's', 'org.freedesktop.DBus.Error.UnknownMethod'), (6, 's', sender)]
            bus.send(3, fields, reply_serial=serial)


def answers(arguments):
    """Wrong calls get the errors D-Bus has for them; idle actions get no."""
    bus = Connection(arguments.address)
    name = bus.name_of_process(arguments.pid, 10)
    if name is None:
        raise SystemExit('the program did not come on the bus')
    root = '/org/a11y/atspi/accessible/root'
    accessible = 'org.a11y.atspi.Accessible'
    deadline = time.monotonic() + 10
    while bus.ask(name, root, accessible, 'GetChildren')[0] != 2 and time.monotonic() < deadline:
        time.sleep(0.02)
    window = references_of(bus.ask(name, root, accessible, 'GetChildren')[2])[0][1]
    controls = [path for _, path in references_of(bus.ask(name, window, accessible, 'GetChildren')[2])]

    def showing(path):
        states = bus.ask(name, path, accessible, 'GetState')[2]
        return struct.unpack('<I', states[4:8])[0] & (1 << 25) != 0

    def role(path):
        return struct.unpack('<I', bus.ask(name, path, accessible, 'GetRole')[2][:4])[0]

    # A reader meets one switch, the one that shows.
    toggle_buttons = [path for path in controls if role(path) == 62]
    if len(toggle_buttons) != 1 or not showing(toggle_buttons[0]):
        raise SystemExit(f'expected one switch, and showing, found {toggle_buttons}')
    switch = toggle_buttons[0]
    failures = []

    def expect_error(error, *question):
        kind, fields, _ = bus.ask(name, *question)
        if kind != 3 or fields.get(4) != error:
            answer = fields.get(4, 'a return')
            failures.append(f'{question[1]}.{question[2]}: {answer}, not {error}')

    def expect_no(path, index):
        kind, _, body = bus.ask(name, path, 'org.a11y.atspi.Action', 'DoAction', 'i', index)
        if kind != 2 or body[:4] != bytes(4):
            failures.append(f'DoAction({index}) on {path} did not answer false')

    invalid = 'org.freedesktop.DBus.Error.InvalidArgs'
    expect_error(invalid, window, accessible, 'GetChildAtIndex', 's', 'x')
    expect_error(invalid, window, accessible, 'GetChildAtIndex')
    expect_error(invalid, switch, 'org.a11y.atspi.Action', 'DoAction', 's', '0')
    expect_error(invalid, switch, 'org.a11y.atspi.Component', 'GetExtents', 's', 'screen')
    expect_error(invalid, window, 'org.freedesktop.DBus.Properties', 'Get', 's', accessible)
    bus.serial += 1
    bus.sock.sendall(call(bus.serial, name, root, 'org.freedesktop.DBus.Properties', 'Set', 'ssv',
                          body_of('ss', accessible, 'Name') + _aligned_variant(accessible, 'Name')))
    while True:
        kind, _, fields, _ = read_message(bus.sock)
        if kind in (2, 3) and fields.get(5) == bus.serial:
            break
    if kind != 3 or fields.get(4) != 'org.freedesktop.DBus.Error.PropertyReadOnly':
        failures.append(f'Set of a read-only name: {fields.get(4, "a return")}')
    expect_error('org.freedesktop.DBus.Error.UnknownProperty', window, 'org.freedesktop.DBus.Properties', 'Get',
                 'ss', accessible, 'NoSuchThing')
    # The parked switch is no object, and the shown one has one action.
    expect_error('org.freedesktop.DBus.Error.UnknownObject', window + '_99', 'org.a11y.atspi.Action', 'DoAction', 'i', 0)
    expect_no(switch, 1)
    expect_no(switch, -1)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        raise SystemExit(1)
    print('answers: all as expected')


def _aligned_variant(interface, property_name):
    """The variant after the two strings of a Set, aligned as in the body."""
    before = len(body_of('ss', interface, property_name))
    writer = Writer()
    writer.data += bytes(before)
    writer.signature('s')
    writer.string('renamed')
    return bytes(writer.data[before:])


def run(arguments):
    with open('resetw.dat', 'rb') as before_file:
        before = before_file.read()
    started = arguments.started = time.monotonic()
    program = subprocess.Popen(arguments.program, stdin=subprocess.DEVNULL)
    threading.Thread(target=disturb, args=(arguments, program.pid), daemon=True).start()
    saved_ms = -1
    exit_ms = -1
    status = None
    usage = None
    while time.monotonic() - started < LIMIT_SECONDS:
        if saved_ms < 0:
            try:
                with open('resetw.dat', 'rb') as now_file:
                    if now_file.read() != before:
                        saved_ms = int((time.monotonic() - started) * 1000)
            except OSError:
                pass
        pid, status, usage = os.wait4(program.pid, os.WNOHANG)
        if pid:
            exit_ms = int((time.monotonic() - started) * 1000)
            break
        time.sleep(0.005)
    else:
        program.kill()
        _, status, usage = os.wait4(program.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    print(f'saved_ms={saved_ms} exit_ms={exit_ms} exit_code={code} peak_kb={usage.ru_maxrss}')


def disturb(arguments, pid):
    """Finds the program on the bus and does what the case asks."""
    if not arguments.flood and not arguments.stop:
        return
    bus = Connection(arguments.address)
    name = bus.name_of_process(pid, 10)
    if name is None:
        print('bus_guest_peer: the program did not come on the bus', file=sys.stderr)
        return
    calls = []
    if arguments.flood:
        kind, connections, count = arguments.flood.split(':')
        connections, count = int(connections), int(count)
        if kind == 'cache':
            one = call(1, name, '/org/a11y/atspi/cache', 'org.a11y.atspi.Cache', 'GetItems')
            # The cache answers once the application is registered.
            deadline = time.monotonic() + 10
            while bus.ask(name, '/org/a11y/atspi/cache', 'org.a11y.atspi.Cache',
                          'GetItems')[0] != 2 and time.monotonic() < deadline:
                time.sleep(0.02)
        else:
            path = '/org/a11y/atspi/accessible' + '/1' * 32000
            one = call(1, name, path, 'org.a11y.atspi.Accessible', 'GetChildAtIndex', 'i', body_of('i', 0))
        floods = [Connection(arguments.address) for _ in range(connections)]
        print(f'bus_guest_peer: {connections} x {count} {kind} calls to {name} from '
              f'{int((time.monotonic() - arguments.started) * 1000)} ms', file=sys.stderr)
        for flooder in floods:
            calls.append(threading.Thread(target=send_all, args=(flooder, one, count), daemon=True))
        for thread in calls:
            thread.start()
        for thread in calls:
            thread.join()
        print(f'bus_guest_peer: sent by {int((time.monotonic() - arguments.started) * 1000)} ms', file=sys.stderr)
    if arguments.stop:
        os.kill(arguments.stop, signal.SIGSTOP)
        print('bus_guest_peer: stopped the bus daemon', file=sys.stderr)


def send_all(connection, one, count):
    batch = 100
    try:
        for _ in range(count // batch):
            connection.sock.sendall(one * batch)
        connection.sock.sendall(one * (count % batch))
    except OSError:
        pass


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest='command', required=True)
    p = commands.add_parser('silent')
    p.add_argument('socket')
    p.add_argument('--auth', action='store_true')
    p = commands.add_parser('registry')
    p.add_argument('address')
    p.add_argument('--refuse-embed-after', type=float)
    p = commands.add_parser('answers')
    p.add_argument('address')
    p.add_argument('pid', type=int)
    p = commands.add_parser('run')
    p.add_argument('address')
    p.add_argument('--flood')
    p.add_argument('--stop', type=int)
    p.add_argument('program', nargs='+')
    arguments = parser.parse_args()
    {'silent': silent, 'registry': registry, 'answers': answers, 'run': run}[arguments.command](arguments)


if __name__ == '__main__':
    main()
