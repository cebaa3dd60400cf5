#!/usr/bin/env python3
"""Writes HOST_at_DEVICE.rx beside this script for every pair of the five link
rates: the bytes a device at DEVICE takes of the connect's version request
sent at HOST, by the UART model of zuvsim's own tests (tests/e2e/sim/uart_model.py).
The fault matrix's wrong-rate cases compare the device's log with them.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "sim"))

from uart_model import taken_bytes  # noqa: E402

RATES = [4800, 9600, 19200, 38400, 57600]
VERSION_REQUEST = b"\x03\nversion\n"

for host in RATES:
    for device in RATES:
        if host != device:
            with open(os.path.join(HERE, f"{host}_at_{device}.rx"), "wb") as f:
                f.write(taken_bytes(VERSION_REQUEST, host, device))
