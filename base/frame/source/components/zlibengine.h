// The compression engine of the program: deflate and inflate in the zlib
// format through the zlib library, registered as the component "Zlib
// Compressor" of the category "Compression Engine".
#pragma once

#include "storage/fcompressionengine.h"

/** The engine's class ID (text form 443752F15680439CAC5CB48A13A8D6DE). */
constexpr FUID kZLibEngineClassId{0x443752F1, 0x5680439C, 0xAC5CB48A, 0x13A8D6DE};

/** Stateless; keeps the base's class name "FCompressionEngine". */
class ZLibEngine : public FCompressionEngine
{
public:
	ZLibEngine () = default;
	ZLibEngine (const ZLibEngine& other) = default;

	FCompressionEngine* clone () const override { return new ZLibEngine (*this); }

	ICompressor* createCompressor () override;
	IDecompressor* createDecompressor () override;
	void getClassId (FUID& out) const override { out = kZLibEngineClassId; }

	/** Registers the engine with the process's component registry, once per
	 * process (the start-up hook "ZLibCompressor" does this). */
	static bool registerEngine ();
	/** The zlib level of a level from 0 to 1: -1 (zlib's default) for a
	 * negative level or not a number, else level * 9 cut toward zero and
	 * kept within 0..9. */
	static int32 zlibLevel (float level);
};
