#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_upload into corpus/upload/: a healthy Doser for several image
sizes, and the ways an upload goes wrong. The layout is the one FuzzUpload.cpp reads."""
import pathlib

RESET_ANSWER = b"Resetting...\r\n"
NAK, ACK = b"\x15", b"\x06"
WRITES_PER_BLOCK = 132  # SOH, number, complement, 128 data bytes, checksum


def header(size, rescue=False, locked=False, failing_write=None, unattended=False, fast=False):
    flags = (1 if rescue else 0) | (2 if locked else 0) | (4 if failing_write is not None else 0)
    flags |= (8 if unattended else 0) | (16 if fast else 0)
    return bytes([flags]) + size.to_bytes(3, "big") + (failing_write or 0).to_bytes(2, "big")


def answer(bytes_, after_writes=0, delay_ms=0):
    return bytes([after_writes, delay_ms // 2, len(bytes_)]) + bytes_


def upload(size, rescue=False, wake_answer=NAK, block_answers=None, block_delay_ms=0, **flags):
    block_answers = block_answers or {}
    seed = header(size, rescue, **flags)
    if not rescue:
        seed += answer(RESET_ANSWER)  # to the first reset command
    seed += answer(wake_answer)  # to the first wake byte
    for block in range(1, size // 128 + 2):
        seed += answer(block_answers.get(block, ACK), WRITES_PER_BLOCK - 1, block_delay_ms)
    return seed


SEEDS = {
    "healthy-11": upload(11),
    "healthy-200": upload(200),
    "healthy-1024": upload(1024),
    "healthy-300-blocks": upload(300 * 128 - 1),  # block numbers wrap after 255
    "rescue-128": upload(128, rescue=True),
    "nak-to-block-2": upload(1000, block_answers={2: NAK}),
    "silent-block-1": upload(300, block_answers={1: b""}),
    "no-nak": upload(300, wake_answer=b"C"),
    "tiny-image": upload(5),
    "nothing-loaded": header(0),
    "another-upload": upload(300, locked=True),
    "write-fails": upload(1000, failing_write=200),
    "unattended-silent": header(300, unattended=True),
    "fast-healthy-1024": upload(1024, fast=True, block_delay_ms=6),
    "fast-nak-to-block-2": upload(1000, block_answers={2: NAK}, fast=True),
    "fast-answers-too-late": upload(300, block_delay_ms=222, fast=True),
}

folder = pathlib.Path(__file__).parent / "corpus" / "upload"
folder.mkdir(parents=True, exist_ok=True)
for name, seed in SEEDS.items():
    (folder / name).write_bytes(seed)
