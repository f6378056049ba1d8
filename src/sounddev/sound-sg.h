/*
 * Declares one card family's tables and entry points, with signatures that fit the slots of
 * SoundFunctions, so the generic layer can call the driver through a function table.
 * Install_Soundcards reaches the driver through Add_SG_Cards.
 */
#pragma once

// The Sound Galaxy NX 16's driver: a codec behind a configuration register
// that picks its interrupt line and DMA channel.

#include <cstdint>

#include "sounddev/sounddev.h"

extern const uint16_t SG_SampleRates[6];
extern const uint8_t SG_RatesToValue[5];
extern const uint8_t SG_IRQtable[16];
extern const uint8_t SG_DMAtable[8];
extern const uint16_t DefaultData[16];
extern const SoundFunctions SG_Functions;

Error Add_SG_Cards();
Error SG_Init(SoundDevice* Device, HardwareParams Param, int32_t Value);
Error SG_Reset(SoundDevice* Device);
Error SG_Prepare_Play(SoundDevice* Device, PlayMode Mode);
Error SG_Prepare_Rec(SoundDevice* Device, RecMode Mode);
Error SG_Go(SoundDevice* Device);
Error SG_Stop(SoundDevice* Device);
int32_t SG_DoneBlock(SoundDevice* Device);
uint16_t SG_FixSpeed(uint16_t Rate);
uint16_t SG_NextSpeed(uint16_t Rate, uint16_t Direction);

void initialise(SoundDevice* Device);
void WriteSG(uint16_t Base, uint8_t Register, uint8_t Value);
uint8_t ReadSG(uint16_t Base, uint8_t Register);
Error Setup_SG_ISR(SoundDevice* Device);

// An interrupt passes no arguments, so a handler has to find its device by line, which is what
// DevByIRQ holds.
void SG_playISR2();
void SG_playISR3();
void SG_playISR5();
void SG_playISR7();
void SG_playISR10();
