// Nodes of the column set-ups of matrix views ("columns" and "column"), of
// the settings of customizable views ("customsettings" and "customitem")
// and of frame animations ("animation"). They only read their attributes;
// the views and the description's look-ups use the fields. Main thread.
#pragma once

#include "ui/base/ukeycode.h"
#include "ui/skins/skinnodes.h"

#include <string>

/** "columns": the capabilities of a matrix's column list and the name its
 * set-up is kept under. */
class FColumnListNode : public FTagNode
{
public:
	FColumnListNode () : FTagNode (kTagColumns) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string autosave;
};

/** "column": one column; a bitmap column keeps its bitmap's name as data. */
class FColumnNode : public FTagNode
{
public:
	FColumnNode () : FTagNode (kTagColumn) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string title;
	bool translateTitle = true;
	int32 width = 0;
	int32 minWidth = 0;
	std::string tip;
	uint32 style = 0;         ///< cell kind (low 16 bits) and cell flags
	int32 justification = 1; ///< 0 centred
	uint32 disabled = 0;      ///< column-list capabilities switched off
};

/** "customsettings". */
class FCustomSettingsNode : public FTagNode
{
public:
	FCustomSettingsNode () : FTagNode (kTagCustomsettings) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string title;
	bool translateTitle = true;
	std::string category;
};

/** "customitem": one item of a customizable view. */
class FCustomItemNode : public FTagNode
{
public:
	FCustomItemNode () : FTagNode (kTagCustomitem) {}
	void readAttributes (const SkinAttributes& list) override;
	/** The first decimal number of the group text; 0 when none. */
	int32 getGroupNumber () const;
	std::string title;
	bool translateTitle = true;
	std::string alternative;
	std::string group;
	uint32 style = 0;
	std::string condition;
	std::string command;
	std::string controller;
	UKeyCode shortcut;
	std::string family;
};

/** "animation": the mode words and every attribute for the code that
 * builds the animation ("bitmap" names its film strip). */
class FAnimationNode : public FTagNode
{
public:
	FAnimationNode () : FTagNode (kTagAnimation) {}
	void readAttributes (const SkinAttributes& list) override;
	int16 mode = 0;
	SkinAttributes attributes;
};

/** The animation-mode words of a text, kept to the low 16 bits. */
int16 animationModeBits (const char8* text);

/** Hands the creator of every class of this file to the setter. */
void registerColumnNodeClasses (void (*set) (int32 type, FTagNodeCreator creator));
