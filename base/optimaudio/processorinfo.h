// What the processor reports about itself through its identification
// instruction; the module factories choose their variants from it.
#pragma once

#include "core/ftypes.h"

class ProcessorInfo
{
public:
	// Feature bits the factories test.
	static constexpr uint32 kEcxSSE3 = 0x1;
	static constexpr uint32 kEdxSSE = 0x2000000;
	static constexpr uint32 kEdxSSE2 = 0x4000000;

	// Identifies the processor (leaves 0 and 1). Main thread or any thread; no allocation.
	ProcessorInfo ();
	~ProcessorInfo () = default;

	// Reads leaf 0: highest leaf and vendor text.
	void readVendor ();
	// Reads leaf 1: version, misc and the two feature words.
	void readFeatures ();
	// Runs the whole identification again; answers 0.
	int32 identify ();
	// No processor counts as PIV class: the DSP module never picks its PIV variant.
	bool isPIVClass () const { return false; }

	bool hasSSE () const { return (featureFlagsEdx & kEdxSSE) == kEdxSSE; }
	bool hasSSE2 () const { return (featureFlagsEdx & kEdxSSE2) == kEdxSSE2; }
	bool hasSSE3 () const { return (featureFlagsEcx & kEcxSSE3) == kEcxSSE3; }

	char vendor[13];  // 12 characters of leaf 0, zero-terminated; "undetermined" before identification
	int32 highestLeaf;
	uint32 versionWord;
	uint32 miscWord;
	uint32 featureFlagsEcx;
	uint32 featureFlagsEdx;

private:
	void clear ();
};

// Whether this processor runs 256-bit AVX2 code, and whether it runs 512-bit
// AVX-512 code at full clock: the later AVX-512 processors (with VBMI and
// VBMI2); the first ones, which lack VBMI2, lowered their clock while 512-bit
// code ran and slowed the scalar code after it. Any thread; no allocation.
bool processorHasAvx2 ();
bool processorHasFullSpeedAvx512 ();
