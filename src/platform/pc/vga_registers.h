#pragma once
// The VGA's ports, register indices and bits, named once for the adapter model and for the
// display layer that programs it. Each index/data pair has its data port at the index port + 1,
// so a 16-bit write to the index port sets a register in one go.
#include <cstdint>

// ---- Ports ----
constexpr uint16_t SC_INDEX = 0x3C4;  // Sequencer
constexpr uint16_t SC_DATA = 0x3C5;
constexpr uint16_t GC_INDEX = 0x3CE;  // Graphics Controller
constexpr uint16_t GC_DATA = 0x3CF;
constexpr uint16_t CRTC_INDEX = 0x3D4;  // CRT Controller
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint16_t MISC_OUTPUT = 0x3C2;  // written here, read back at MISC_READ
constexpr uint16_t MISC_READ = 0x3CC;
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;
constexpr uint16_t PEL_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;  // red, green, blue in turn, then the next entry

// ---- Sequencer indices and bits ----
constexpr uint8_t SEQ_RESET = 0x00;  // 01h halts, 03h runs
constexpr uint8_t SEQ_CLOCKING_MODE = 0x01;
constexpr uint8_t MAP_MASK = 0x02;
constexpr uint8_t MEMORY_MODE = 0x04;

constexpr uint8_t CLOCKING_8_DOTS = 0x01;     // else characters are 9 dots wide
constexpr uint8_t MAP_MASK_PLANES = 0x0F;     // bit n enables plane n; the high bits do nothing
constexpr uint8_t MEMORY_MODE_CHAIN4 = 0x08;  // the low two address bits choose the plane

// ---- Graphics Controller indices and bits ----
constexpr uint8_t READ_MAP = 0x04;  // Read Map Select
constexpr uint8_t GC_MISC = 0x06;

constexpr uint8_t READ_MAP_PLANE = 0x03;
constexpr uint8_t GC_MISC_GRAPHICS = 0x01;  // else alphanumeric (text) mode

// ---- CRT Controller indices and bits ----
constexpr uint8_t CRTC_H_TOTAL = 0x00;        // characters per line - 5
constexpr uint8_t CRTC_H_DISPLAY_END = 0x01;  // characters shown per line - 1
constexpr uint8_t CRTC_H_BLANK_START = 0x02;
constexpr uint8_t CRTC_H_BLANK_END = 0x03;
constexpr uint8_t CRTC_H_RETRACE_START = 0x04;
constexpr uint8_t CRTC_H_RETRACE_END = 0x05;
constexpr uint8_t CRTC_V_TOTAL = 0x06;   // low 8 bits of lines per frame - 2
constexpr uint8_t CRTC_OVERFLOW = 0x07;  // the high bits of the vertical counts
constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;
constexpr uint8_t CRTC_START_HIGH = 0x0C;  // display start address, high and low byte
constexpr uint8_t CRTC_START_LOW = 0x0D;
constexpr uint8_t CRTC_CURSOR_LOW = 0x0F;  // text cursor location, low byte
constexpr uint8_t CRTC_V_RETRACE_START = 0x10;
constexpr uint8_t CRTC_V_RETRACE_END = 0x11;
constexpr uint8_t CRTC_V_DISPLAY_END = 0x12;  // low 8 bits of the last line shown
constexpr uint8_t CRTC_OFFSET = 0x13;         // row pitch: 2 x value memory address units
constexpr uint8_t CRTC_UNDERLINE = 0x14;
constexpr uint8_t CRTC_V_BLANK_START = 0x15;
constexpr uint8_t CRTC_V_BLANK_END = 0x16;
constexpr uint8_t CRTC_MODE_CONTROL = 0x17;
constexpr uint8_t CRTC_LAST_PROTECTED = 0x07;  // CRTC_PROTECT guards 00h up to here

// Overflow (07h): bits 8 and 9 of the vertical total, display end and retrace start, and bit 8
// of the line compare.
constexpr uint8_t OVERFLOW_V_TOTAL_8 = 0x01;
constexpr uint8_t OVERFLOW_V_DISPLAY_END_8 = 0x02;
constexpr uint8_t OVERFLOW_V_RETRACE_START_8 = 0x04;
constexpr uint8_t OVERFLOW_LINE_COMPARE_8 = 0x10;
constexpr uint8_t OVERFLOW_V_TOTAL_9 = 0x20;
constexpr uint8_t OVERFLOW_V_DISPLAY_END_9 = 0x40;
constexpr uint8_t OVERFLOW_V_RETRACE_START_9 = 0x80;

constexpr uint8_t V_RETRACE_END_LINE = 0x0F;   // retrace ends when the line's low 4 bits match
constexpr uint8_t CRTC_PROTECT = 0x80;         // in 11h: CRTC 00h-07h take no writes
constexpr uint8_t MAX_SCAN_LINE_COUNT = 0x1F;  // scan lines per character row - 1
constexpr uint8_t MAX_SCAN_DOUBLE = 0x80;      // every line shown twice
constexpr uint8_t UNDERLINE_DWORD = 0x40;      // memory addressed in doublewords
constexpr uint8_t MODE_CONTROL_BYTE = 0x40;    // memory addressed in bytes (else words)
// The pair Mode X writes, so that a display byte offset is the CPU's byte offset: no doubleword
// addressing (nor underline), and byte mode with the syncs on, address wrap and no CGA or
// Hercules compatibility.
constexpr uint8_t UNDERLINE_BYTE_ADDRESSING = 0x00;
constexpr uint8_t MODE_CONTROL_BYTE_ADDRESSING = 0xE3;

// ---- Miscellaneous Output bits ----
constexpr uint8_t MISC_CLOCK_SELECT = 0x0C;
constexpr uint8_t MISC_CLOCK_28MHZ = 0x04;  // else the 25 MHz clock
// Colour I/O at 3Dxh, RAM on, the high page, both syncs negative (the 480-line monitor timing),
// with the 25 or the 28 MHz dot clock.
constexpr uint8_t MISC_25MHZ_480_LINES = 0xE3;
constexpr uint8_t MISC_28MHZ_480_LINES = MISC_25MHZ_480_LINES | MISC_CLOCK_28MHZ;

// ---- Input Status 1 bits ----
constexpr uint8_t DISPLAY_DISABLED = 0x01;  // the beam is outside the shown area
constexpr uint8_t VERT_RETRACE = 0x08;
