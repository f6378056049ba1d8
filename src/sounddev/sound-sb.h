#pragma once

// The Sound Blaster family's driver: the DSP in its 8-bit mono mode, a
// chain of single-cycle DMA transfers of one block each.

#include <cstdint>

#include "sounddev/sounddev.h"

extern uint16_t DACBaseAddress;
extern uint16_t ADCBaseAddress;
extern const SoundFunctions SBPro_Functions;
extern const SoundFunctions SB_Functions;

Error Add_SB_Cards();
Error SB_Init(SoundDevice* Device, HardwareParams Param, int32_t Value);
Error SB_Reset(SoundDevice* Device);
Error SB_Prepare_Play(SoundDevice* Device, PlayMode Mode);
Error SB_Prepare_Rec(SoundDevice* Device, RecMode Mode);
Error SB_Go(SoundDevice* Device);
Error SB_Stop(SoundDevice* Device);
int32_t SB_DoneBlock(SoundDevice* Device);
uint16_t SB_FixSpeed(uint16_t Rate);
uint16_t SB_NextSpeed(uint16_t Rate, uint16_t Direction);
void SB_WriteDAC(int16_t Value, uint16_t Channel);
int16_t SB_ReadADC(uint16_t Channel);

void WriteSB(uint16_t Base, uint8_t Value);
uint8_t ReadSB(uint16_t Base);
Error Setup_SB_ISR(SoundDevice* Device);

void SB_playISR2();
void SB_playISR3();
void SB_playISR5();
void SB_playISR7();
void SB_playISR10();
