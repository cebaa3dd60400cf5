"""What a UART at one rate makes of 8N1 frames sent at another, worked out
apart from zuvsim: time in exact fractions of a second, the line as a list of
bit cells, and the receiver walking its samples over them.

The rules are zuvsim's (sim/uart.h): frames back to back from time 0, the
line high before and after; the receiver waits for a falling edge, checks the
start bit in its middle (high there: a glitch, wait for the next edge after
that sample), samples 8 data bits and the stop bit in their middles, keeps
the byte whatever the stop bit says, and waits for the next edge after its
stop-bit sample. A sample that falls on a cell boundary reads the new cell.
"""

from fractions import Fraction


def frame_cells(data):
    """The line's level in each bit cell of the sender: start, 8 data bits from the lowest, stop."""
    cells = []
    for byte in data:
        cells.append(0)
        cells.extend((byte >> i) & 1 for i in range(8))
        cells.append(1)
    return cells


def take(data, sender_rate, receiver_rate):
    """[(byte, framing_error, seconds when the receiver has it)] for data sent at sender_rate."""
    cells = frame_cells(data)
    cell = Fraction(1, sender_rate)
    bit = Fraction(1, receiver_rate)

    def level(t):
        index = t // cell
        return cells[index] if 0 <= index < len(cells) else 1

    def falling_edges():
        for index, value in enumerate(cells):
            before = cells[index - 1] if index > 0 else 1
            if before == 1 and value == 0:
                yield index * cell

    got = []
    waiting_after = None  # the receiver takes edges strictly after this time; None: any
    for edge in falling_edges():
        if waiting_after is not None and edge <= waiting_after:
            continue
        if level(edge + bit / 2) == 1:
            waiting_after = edge + bit / 2
            continue
        byte = sum(level(edge + bit * (j + 1) + bit / 2) << j for j in range(8))
        stop = edge + bit * 9 + bit / 2
        got.append((byte, level(stop) == 0, stop))
        waiting_after = stop
    return got


def taken_bytes(data, sender_rate, receiver_rate):
    return bytes(b for b, _, _ in take(data, sender_rate, receiver_rate))
