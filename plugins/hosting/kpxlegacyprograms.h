// Programs of the older plug-in generation: program files ("kxp") and bank
// files ("kxb") handed whole to the plug-in, and the conversion of a
// plug-in's "KXPL" program list into preset files of our own format, one per
// program, in the user preset folder of its class.
//
// The host never reads the inside of program and bank files: the plug-in
// understands them. What the host writes is the preset file: the header,
// one "Prog" chunk of list "KXPL", an "Info" chunk with "PlugInName",
// "PlugInCategory" and "PlugInVendor", and the chunk list.
//
// Threads: the main thread.
#pragma once

#include "objects/cmobject.h"

#include <string>

class KpxCtrlInternalEffect;
class String;

/** The program list ID of the older generation's programs ("KXPL"). */
constexpr int32 kLegacyProgramListId = 0x4B58504C;

/** One conversion of a processor's programs into preset files. */
class KpxLegacyProgramConverter : public CmObject
{
public:
	DECLARE_CMCLASS (KpxLegacyProgramConverter, CmObject)

	/** Answers to a name that is taken already. */
	enum ClashAnswer : int32
	{
		kOverwrite = 1,
		kMakeUnique = 2,
		kDontConvert = 3,
	};

	explicit KpxLegacyProgramConverter (KpxCtrlInternalEffect* processor = nullptr, int32 source = 0);

	/** Source 0: the program count of the first "KXPL" list; source 1 (the
	 * plug-in's XML presets, which this program does not keep): 0. */
	int32 countPrograms ();
	/** The plug-in's XML presets in the preset pool: none are kept by this
	 * program, so 0. */
	int32 countXmlPresets () { return 0; }
	bool getProgramName (int32 index, String& name);
	/** Writes the files into the folder (the class's user preset folder when
	 * empty); the number written. A program whose data the plug-in does
	 * not give writes no file (the design wrote a file with an empty
	 * program chunk). The processor is switched off meanwhile. */
	int32 convert (const std::string& folder = {});
	/** The file name (UTF-8) of program index's name: "/", "\", "*", "?" and
	 * control characters become "_", blanks around it go; an empty name
	 * becomes "Program <index + 1>" and a leading "." "_" (no preset file
	 * is hidden); cut at a character within kMaxNameBytes, so the
	 * extension and a unique number still fit a file name's 255 bytes. */
	static std::string legalFileName (const String& name, int32 index = -1);
	static constexpr size_t kMaxNameBytes = 200;

private:
	/** The answer to a clash (asked once, or the remembered answer). */
	int32 askClash (const std::string& fileName);

	KpxCtrlInternalEffect* processor = nullptr;
	int32 source = 0;
	int32 lastAnswer = kMakeUnique;
	bool dontAskAgain = false;
};
