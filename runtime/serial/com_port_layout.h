// What receive_handler.S shares with the C++ side of the driver: the byte
// offsets of the ComPortRecord fields it reaches (as ComPort+COM_PORT_...),
// the flow modes and the two flow-control characters.  Preprocessor only;
// serial_port.h checks the offsets against the record.
#ifndef RUNTIME_SERIAL_COM_PORT_LAYOUT_H
#define RUNTIME_SERIAL_COM_PORT_LAYOUT_H

#define COM_PORT_STATE 0
#define COM_PORT_WRITE_POS 2
#define COM_PORT_RING_SEGMENT 4
#define COM_PORT_COUNT 12
#define COM_PORT_RING_SIZE 14
#define COM_PORT_FLOW_MODE 16
#define COM_PORT_SENDER_STOPPED 18
#define COM_PORT_DATA_REG 20
#define COM_PORT_MCR_REG 26
#define COM_PORT_LSR_REG 28
#define COM_PORT_HIGH_WATER 34
#define COM_PORT_TRANSMIT_HELD 42

// flowMode
#define COM_FLOW_NONE 0
#define COM_FLOW_RTS_CTS 1
#define COM_FLOW_XON_XOFF 2

#define COM_XON 0x11
#define COM_XOFF 0x13

#endif
