// Mixer sets: a stored mixer layout. A set holds a window rectangle, scroll
// and zoom positions, a flag word, a title and a list of folders; a folder
// holds a title, a flag word and one flag word per channel (bit 0: the
// channel is shown, bit 1: a second per-channel mark; the other bits belong
// to the callers). A channel's absolute index in a set is its index in its
// folder plus the channel counts of the folders before it.
//
// Stored forms (both bind: older mixer state embeds sets in its binary data,
// so a reader must consume exactly what was written):
// - Binary body: int32 folder count, X, Y, Width, Height, Horizontal Scroll,
//   Vertical Scroll, Horizontal Zoom, Vertical Zoom, Flags; the title as an
//   archive string; then per folder, without a class header: int32 channel
//   count, int32 flags, one int32 per channel, the title. No version.
// - Attributes: "X" ... "Flags", "Title", the sub-list "Folders" of sets
//   with "Flags", "NumChannels", the integer list "ChannelFlags" and "Title".
//
// Readers of outside bytes: counts are checked against what the stream or
// the list still holds before anything is allocated. A binary body that
// does not read leaves the set as it was and answers false; in the
// attribute form a folder that does not read ends the folder list there.
//
// Main thread; no locks.
#pragma once

#include "core/fstring.h"
#include "objects/cmarray.h"
#include "objects/cmobject.h"

#include <vector>

class FAttributes;
class FStreamer;

//------------------------------------------------------------------------
class PMixerSetFolder : public CmObject
{
public:
	DECLARE_CMCLASS (PMixerSetFolder, CmObject)

	/** Channel bits. */
	enum ChannelFlags : int32
	{
		kShown = 0x1,
		kFlag2 = 0x2,
	};

	PMixerSetFolder () = default;
	/** count words, each 1 (shown). */
	explicit PMixerSetFolder (int32 channelCount, const char16* title = nullptr);
	PMixerSetFolder (const PMixerSetFolder& other) = default;

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** False when "NumChannels" is negative or the "ChannelFlags" list holds
	 * fewer entries (then the title is not read). */
	bool loadAttributes (FAttributes& attributes) override;

	/** The body from a stream (the set reads its folders so); false, the
	 * folder unchanged, when it does not read or a count exceeds the bytes
	 * left. */
	bool readBody (FStreamer& stream);
	bool writeBody (FStreamer& stream);

	int32 getChannelCount () const { return channelCount; }
	/** A larger count than the allocated words adds words of 1, keeping the
	 * old ones; a smaller one only changes the count (the words beyond it
	 * come back when it grows again). A negative count gives 0. */
	void setChannelCount (int32 count);
	const String& getTitle () const { return title; }
	void setTitle (const char16* text) { title.assign (text ? text : u""); }
	bool isFolderFlagSet () const { return (flags & 1) != 0; }
	void setFolderFlag (bool on) { changeFlags (1, on); }
	bool testFlags (int32 mask) const { return (flags & mask) != 0; }
	void changeFlags (int32 mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); }
	int32 getFlags () const { return flags; }
	/** False for an index outside 0 .. count - 1. */
	bool testChannelFlags (int32 channel, int32 mask) const;
	/** Nothing for an index outside 0 .. count - 1. */
	void changeChannelFlags (int32 channel, int32 mask, bool on);
	/** The word of a channel; 1 outside the allocated words. */
	int32 getChannelWord (int32 channel) const;
	int32 getCapacity () const { return static_cast<int32> (channelFlags.size ()); }

private:
	String title;
	int32 channelCount = 0;
	int32 flags = 0;
	std::vector<int32> channelFlags; ///< its size is the capacity (never shrinks)
};

//------------------------------------------------------------------------
class PMixerSet : public CmObject
{
public:
	DECLARE_CMCLASS (PMixerSet, CmObject)

	/** Title "Default". */
	PMixerSet ();
	explicit PMixerSet (const char16* title);
	/** Every value, the title and copies of the folders. */
	PMixerSet (const PMixerSet& other);
	/** Tells the dependents (2) before the folders go. */
	~PMixerSet () override;

	/** See the file comment; false, the set unchanged, when the body does not
	 * read (a short stream, a count the stream cannot hold). */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** Absent integers leave their fields; folders are read until the list
	 * ends or one fails. True. */
	bool loadAttributes (FAttributes& attributes) override;
	bool readBody (FStreamer& stream);
	bool writeBody (FStreamer& stream);

	//--- Layout values
	struct Layout
	{
		int32 x = 40;
		int32 y = 100;
		int32 width = 200;
		int32 height = 400;
		int32 horizontalScroll = 0;
		int32 verticalScroll = 0;
		int32 horizontalZoom = 0;
		int32 verticalZoom = 0;
		int32 flags = 0;
	};
	Layout& getLayout () { return layout; }
	const Layout& getLayout () const { return layout; }

	const String& getTitle () const { return title; }
	/** Notifies "changed". */
	void setTitle (const char16* text);

	//--- Folders
	int32 getFolderCount () const { return folderCount; }
	PMixerSetFolder* getFolder (int32 index) const;
	/** Appends a folder of count shown channels; notifies "changed". */
	void addFolder (int32 channelCount, const char16* title);
	/** Notifies "changed" when the count differs. */
	void setFolderChannelCount (int32 folder, int32 count);
	/** 0 for an unknown folder. */
	int32 getFolderChannelCount (int32 folder) const;
	/** Empty for an unknown folder. */
	String getFolderTitle (int32 folder) const;

	bool isChannelShown (int32 folder, int32 channel) const { return testChannelFlags (folder, channel, PMixerSetFolder::kShown); }
	void setChannelShown (int32 folder, int32 channel, bool on) { changeChannelFlags (folder, channel, PMixerSetFolder::kShown, on); }
	bool hasChannelFlag2 (int32 folder, int32 channel) const { return testChannelFlags (folder, channel, PMixerSetFolder::kFlag2); }
	void setChannelFlag2 (int32 folder, int32 channel, bool on) { changeChannelFlags (folder, channel, PMixerSetFolder::kFlag2, on); }
	bool testChannelFlags (int32 folder, int32 channel, int32 mask) const;
	/** Nothing when the bits are as asked already or the place is unknown;
	 * else writes and notifies "changed". */
	void changeChannelFlags (int32 folder, int32 channel, int32 mask, bool on);
	/** Without notification. */
	bool isFolderFlagSet (int32 folder) const;
	void setFolderFlag (int32 folder, bool on);

	int32 countShownChannels () const;
	int32 countShownInFolder (int32 folder) const;
	int32 countHiddenInFolder (int32 folder) const;
	/** The absolute index of the n-th shown channel (from 0), or -1. */
	virtual int32 getChannelIndexOfShown (int32 n) const;

private:
	int32 folderCount = 0; ///< always the number of folders held
	Layout layout;
	String title;
	CmArray folders {0, 4}; ///< owning

	void takeFolders (std::vector<PMixerSetFolder*>& list);
};
