// KpxGroupMatrixInformer: the tree of the connections window's "Group/FX"
// page, in editions that offer group or effect channels: one row per group
// channel, then one per effect channel, in mixer order (named as their
// channels, with their shape), renamed in place like a bus. Its context
// menu adds a group or an effect channel and removes the selected channel
// ("Remove Channel "<name>"", after the question a used bus asks). It
// follows the mixer: a group or effect channel that comes or goes rebuilds
// the rows. Main thread.
#pragma once

#include "editors/mixer/kpxbusmatrixinformer.h"

class KPXChannel;
class KPXMixerDevice;

class KpxGroupMatrixInformer : public KpxBusMatrixInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxGroupMatrixInformer, KpxBusMatrixInformer)

	static constexpr int32 kGroupFxKind = 12;
	enum Columns : int32
	{
		kNameColumn = 0,
		kSpeakersColumn = 1
	};
	enum MenuTags : int32
	{
		kAddGroupTag = 16465,
		kAddFxTag = 16466,
		kRemoveChannelTag = 16467
	};

	/** A dependent of the mixer (borrowed; its going empties the rows). */
	explicit KpxGroupMatrixInformer (KPXMixerDevice* mixer);
	KpxGroupMatrixInformer (const KpxGroupMatrixInformer&) = delete;
	KpxGroupMatrixInformer& operator= (const KpxGroupMatrixInformer&) = delete;
	~KpxGroupMatrixInformer () override;

	/** The rows anew: group channels, then effect channels. */
	void rebuildTree ();
	/** What a cell shows: the channel's name, its input's shape. */
	void getCellText (CmObject* object, int32 column, String& text) const;

	/** A group or effect channel of the mixer. */
	bool isBusObject (CmObject* object) const override;
	bool renameBus (CmObject* bus, const String& name) override;
	/** A new channel of the kind (group or effect), its row selected. */
	KPXChannel* addChannel (int32 kind);
	bool canRemoveBus (CmObject* bus) override;
	void removeBusChannel (CmObject* bus) override;

	/** "ContextMenu" (the "Menu" filled) and "MenuSelect" of its entries. */
	int32 handleMessage (FMessage* message) override;

	//--- GTreeInformer
	const char16* getObjectName (CmObject* object) override;
	int32 getObjectIcon (CmObject*, bool, UBitmap*&) override { return -1; }
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool canDrag (CmObject*, bool) override { return false; }
	/** A group or effect channel added or removed: the rows anew. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	KPXMixerDevice* mixer; ///< borrowed; null once it went
	CmObject* mixerObject;
	String text;

	KPXChannel* selectedChannel () const;
};
