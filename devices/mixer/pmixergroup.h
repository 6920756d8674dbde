// Mixer link groups: named sets of mixer channels whose values follow each
// other for the kinds of values ("categories") the group includes. The value
// synchronizer links a channel's group members in its link-group mode.
//
// One process-wide list holds a reference on each group, in creation order.
// A channel records the group it joined (PMixerChannel::setChannelLinkGroup)
// and its id; a channel that goes leaves its group first. Groups are stored
// without members: a restored channel joins the group of its stored id
// (joinLinkGroupById).
//
// Stored groups are outside input: ids longer than kMaxLinkGroupIdLength
// drop the group, at most kMaxLinkGroups are read, and only the eight known
// categories are kept (each once).
//
// No command of the program makes groups; the operations are complete and
// reached from tests. Main thread only; the list has no lock.
#pragma once

#include "core/fstring.h"
#include "values/fcontroller.h"
#include "objects/cmobject.h"

#include <vector>

class FAttributes;
class PDeviceNode;
class PMixerChannel;
class UValueContainer;

//------------------------------------------------------------------------
class PMixerGroup : public CmObject
{
public:
	// Its class record is CmObject's: loading makes groups directly.
	DECLARE_FCLASS (PMixerGroup, CmObject)

	/** With an id: the default categories; without (for loading): none. */
	explicit PMixerGroup (const char8* id = nullptr);
	/** The id, the members and the categories. */
	PMixerGroup (const PMixerGroup& other);
	/** Every member leaves (told so). */
	~PMixerGroup () override;
	PMixerGroup* clone () const override { return new PMixerGroup (*this); }

	/** "id" and the string list "includes". */
	bool storeAttributes (FAttributes& attributes) override;
	/** The id (bounded) and the known categories; true when the id fits. */
	bool loadAttributes (FAttributes& attributes) override;

	const String& getId () const { return id; }
	void setId (const char8* text) { id.assign (text ? text : ""); }
	const std::vector<PMixerChannel*>& getChannels () const { return channels; }
	const std::vector<String>& getIncludes () const { return includes; }

private:
	String id;
	std::vector<PMixerChannel*> channels; ///< not counted
	std::vector<String> includes;

	friend bool addLinkGroupMember (PMixerGroup* group, PMixerChannel* channel);
	friend bool removeLinkGroupMember (PMixerGroup* group, PMixerChannel* channel);
	friend bool clearLinkGroup (PMixerGroup* group);
	friend void setDefaultLinkCategories (PMixerGroup* group);
	friend bool loadLinkCategories (PMixerGroup* group, FAttributes& attributes);
	friend bool setLinkCategory (PMixerGroup* group, const char8* name, bool on);
};

/** Bounds on stored groups. */
constexpr int32 kMaxLinkGroupIdLength = 256;
constexpr int32 kMaxLinkGroups = 1024;

/** The categories the setup dialog offers, by tag 1 to 8 ("volume", "eq",
 * "sends", "pan", "mute", "routing", "automation", "inserts"); null for
 * another tag. */
const char8* getLinkCategoryName (int32 tag);
constexpr int32 kLinkCategoryCount = 8;

//--- The process-wide list
int32 countLinkGroups ();
PMixerGroup* getLinkGroup (int32 index);

/** Fewer than two channels make nothing (null) unless forced with one;
 * members leave their old groups (dissolved below two); the id (default
 * "Group") is made unique; the list holds the group. */
PMixerGroup* createLinkGroup (const std::vector<PMixerChannel*>& channels, const char8* id, bool force);
/** createLinkGroup, the remembered categories, then the setup dialog; a
 * cancelled dialog dissolves the group (null). */
PMixerGroup* createLinkGroupWithSetup (const std::vector<PMixerChannel*>& channels);
bool dissolveLinkGroup (PMixerGroup* group);
bool dissolveAllLinkGroups ();
bool leaveLinkGroupOfChannel (PMixerChannel* channel);
bool removeChannelFromLinkGroup (PMixerChannel* channel);
bool removeLinkGroupMember (PMixerGroup* group, PMixerChannel* channel);
bool addLinkGroupMember (PMixerGroup* group, PMixerChannel* channel);
bool clearLinkGroup (PMixerGroup* group);
bool joinLinkGroupById (PMixerChannel* channel);
PMixerGroup* findLinkGroup (const char8* id);
bool makeUniqueLinkGroupId (String& text);
/** The first decimal number in the id (0 without one), plus 1. */
int32 getLinkGroupNumber (PMixerGroup* group);
bool getLinkGroupDisplayName (PMixerGroup* group, String& text);

//--- Categories
void setDefaultLinkCategories (PMixerGroup* group);
bool loadLinkCategories (PMixerGroup* group, FAttributes& attributes);
bool storeLinkCategories (PMixerGroup* group, FAttributes& attributes);
bool setLinkCategory (PMixerGroup* group, const char8* name, bool on);
/** A listed category or "always"; false for null. */
bool includesLinkCategory (PMixerGroup* group, const char8* name);
/** The category of the node's parameter of the tag, or null. */
const char8* getLinkCategory (PMixerGroup* group, PDeviceNode* node, int32 tag);
bool linksParameter (PMixerGroup* group, PDeviceNode* node, int32 tag);
/** The defaults group "Channel-Link", key "includeData". */
void loadDefaultLinkCategories (PMixerGroup* group);
void storeDefaultLinkCategories (PMixerGroup* group);
/** The setup dialog run modally through the controller's setup runner
 * (PMixerGroupController::setSetupRunner); true when confirmed, false
 * without a runner or a group. */
bool runLinkSetupDialog (PMixerGroup* group);

//--- Stored form: the sub-list "groups"
bool loadLinkGroups (FAttributes& attributes);
bool storeLinkGroups (FAttributes& attributes);

//------------------------------------------------------------------------
/** The setup dialog's controller: a boolean per category (named and tagged
 * as the categories) and "groupname" (tag 0). */
class PMixerGroupController : public FController
{
public:
	DECLARE_CMCLASS (PMixerGroupController, FController)

	explicit PMixerGroupController (PMixerGroup* group = nullptr);
	PMixerGroupController (const PMixerGroupController& other);
	~PMixerGroupController () override;

	UValue* findValue (const char8* name) override;
	/** "modal apply": apply (1); else as CmObject. */
	int32 handleMessage (FMessage* message) override;
	/** Each category on includes it, off removes it; the categories become
	 * the remembered defaults. */
	void apply ();
	UValueContainer* getValues () const { return values; }

	/** Runs the setup dialog bound to the controller (the skin template
	 * "ChannelLinkSetup"); true when confirmed. The editors install theirs
	 * at start-up (hook "PMixerGroupSetup", editors/devices/
	 * plinksetupdialog.cpp); without one no dialog is shown and
	 * runLinkSetupDialog answers false. Main thread. */
	using SetupRunner = bool (*) (PMixerGroupController& controller);
	/** Installs the runner (null: none); answers the one before. */
	static SetupRunner setSetupRunner (SetupRunner runner);
	static SetupRunner getSetupRunner ();

private:
	PMixerGroup* group; ///< counted
	UValueContainer* values;
};
