// The CV1000's input port sets: the players' controls, coins, service inputs, DIP bank S2 and
// the output port "EEPROMOUT", whose bits 0 to 2 drive the RTC9701 "eeprom" (data, clock, and
// chip select inverted). cv1k and cv1ks differ only in bit 1 of "PORT_F" and switches S2:1-2.
// For the driver's folder and its tests only.
#ifndef ZELK_DRIVERS_CV1K_CV1K_IOPORT_H
#define ZELK_DRIVERS_CV1K_CV1K_IOPORT_H

#include "emu/ioport.h"

#include <string>

void construct_ioport_cv1k_base(device_t &owner, ioport_list &portlist, std::string &errorbuf);
void construct_ioport_cv1k(device_t &owner, ioport_list &portlist, std::string &errorbuf);
void construct_ioport_cv1ks(device_t &owner, ioport_list &portlist, std::string &errorbuf);

#endif
