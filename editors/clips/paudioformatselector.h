// The target audio format a user picks: a small view of option menus for
// the sample rate, the sample width, the channels and, given a list of file
// types, the file format. Every menu starts with "Keep" (leave that property
// of the source as it is). The pool's conversion dialog embeds it and reads
// the choices back through the getters. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

#include <vector>

class FFileType;
class UOptionMenu;
class UStringListValue;

class PAudioFormatSelector : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioFormatSelector, UView)

	/** The menus, top to bottom. */
	enum Menu : int32
	{
		kSampleRateMenu = 0,
		kSampleWidthMenu,
		kChannelsMenu,
		kFileFormatMenu,
		kMenuCount
	};
	/** A file format choice with this bit keeps the source's type. */
	static constexpr int32 kKeepFileFormat = 0x8000;
	static constexpr int32 kWidth = 300;
	static constexpr int32 kHeight = 120;

	/** At (x, y), 300 by 120. Presets: the rate by selectSampleRate; the
	 * width 32 "32 Bit Float", 24 "24 Bit", 16 "16 Bit", any other "Keep";
	 * channels 1 "Mono", 2 "Stereo Interleaved", below 1 "Keep" (above 2 as
	 * well: no entry holds it); with at least one file type the file format
	 * menu, on "Keep" for a choice with kKeepFileFormat or one that names no
	 * type, else on the type at choice. The types are borrowed. */
	PAudioFormatSelector (int32 x, int32 y, int32 reserved, int32 channels, int32 sampleWidth, double sampleRate,
	                      const std::vector<FFileType*>* fileTypes, int32 fileFormat);
	~PAudioFormatSelector () override;
	PAudioFormatSelector (const PAudioFormatSelector&) = delete;
	PAudioFormatSelector& operator= (const PAudioFormatSelector&) = delete;

	/** 8000, 11025, 16000, 22050, 32000 and, as far as the edition's
	 * "kMaxSampleRate" allows (no limit without it), 48000 up to 192000
	 * select their entries (a high rate not offered leaves the menu as it
	 * is); -1 selects "Keep"; any other rate "44.100 kHz". */
	void selectSampleRate (double rate);
	/** -1 for "Keep", else the chosen rate. */
	float getSampleRate () const;
	bool isSampleRateChanged () const;
	/** -1 for "Keep", else 16, 24 or 32. */
	int32 getSampleWidth () const;
	/** 2 for "32 Bit Float", else 1. */
	int32 getSampleFormat () const;
	bool isSampleWidthChanged () const;
	/** -1 for "Keep", 1 or 2. */
	int32 getChannels () const;
	bool isChannelsChanged () const;
	/** The chosen type's index in the list; -1 for "Keep" or without the menu. */
	int32 getFileFormatIndex () const;
	/** The chosen type, or null. */
	FFileType* getFileFormat () const;
	/** A menu off "Keep" (the file format menu only on an existing type). */
	bool hasChanges () const;
	/** Enables or disables the rate, width and channel menus (the file
	 * format menu stays as it is). */
	void setEnabled (bool state) override;

	/** The menu's value and control; null for the file format without a
	 * list. */
	UStringListValue* getMenuValue (int32 which) const;
	UOptionMenu* getMenu (int32 which) const;
	/** The rates the rate menu offers after "Keep", in order. */
	const std::vector<float>& getOfferedRates () const { return rates; }

private:
	IPtr<UStringListValue> values[kMenuCount];
	UOptionMenu* menus[kMenuCount] = {}; ///< children of the view
	std::vector<FFileType*> types;       ///< borrowed
	std::vector<float> rates;

	int32 entryOf (int32 which) const;
};
