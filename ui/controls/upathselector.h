// UPathSelectorView: an optional label, a one-line field showing a path and
// a "Browse..." button that runs the file selector (ufileselector.h).
//
// The field is bound to the view's value (a UStringValue unless the caller
// gives one); a text the user commits is taken as the path, with
// kPathMustExist only when the file or folder exists, else the field shows
// the current path again. The path is a folder path unless the file/folder
// bits of the style are exactly kFilesOnly. The selector's mode follows:
// choose a folder; open one file (kFilesOnly | kPathMustExist); save a file
// (kFilesOnly alone).
//
// UPathController gives skins the same service through the named values
// "pathString" (tag 100) and "browse" (tag 101) of a value container.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/views/uview.h"

class CmArray;
class CmContainer;
class FFileType;
class FNPath;
class FPath;
class UValue;

class UPathSelectorView : public UView
{
public:
	// Not copyable: a copy would share the subviews' value links.
	DECLARE_ABSTRACT_CMCLASS (UPathSelectorView, UView)

	enum Style : int32
	{
		kLabelTop = 0x1,          ///< "lable-top"
		kHideInactive = 0x2,      ///< "hide-inactive"
		kPathMustExist = 0x4,     ///< "path-must-exists"
		kAllowOpenPackages = 0x8, ///< "allow-open-packages"
		kFilesOnly = 0x10,        ///< "files-only"
		kDirsOnly = 0x20,         ///< "dirs-only"
		kKindMask = 0xf0,
	};
	static constexpr int32 kBrowseTag = 101;

	/** With a value, the path is made from its text and a given path is not
	 * used; without one, a new string value shows the given path (or a new
	 * empty one). Empty label text: no label; null button title: no button. */
	UPathSelectorView (const URect& size, int32 style, FNPath* path, const char16* labelText,
	                   const char16* buttonTitle, UValue* value = nullptr);
	~UPathSelectorView () override;

	/** The path (borrowed); change it in place, then call pathChanged. */
	FNPath* getPath () const { return path; }
	/** The field shows the path's full text; announces a change (1). */
	void pathChanged ();
	/** Keeps the path (counted); null is ignored. */
	void setPath (FNPath* newPath);
	bool hasPath () const;
	/** True without kPathMustExist; else whether the file or folder exists. */
	bool isPathValid (FNPath* candidate) const;
	bool isFolderMode () const;
	/** The file selector's mode for this style. */
	int32 getSelectorMode () const;
	bool isEnabled () const;
	/** Enables the value and the button's value. */
	void setEnabled (bool state);
	/** Offered by the file selector. */
	void addFileType (const FFileType& type);
	int32 getStyle () const { return style; }
	UValue* getValue () const { return value; }
	UView* getBrowseButton () const { return browseButton; }
	UView* getField () const { return field; }
	UView* getLabel () const { return label; }

	/** A commit of the value's text, or the button (tag 101, non-zero). */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Takes the value's text as the path (folder or file kind); with
	 * mustExist a text naming nothing is refused and the value shows the
	 * path's text again. True when taken. */
	static bool takeTextAsPath (UValue* text, FNPath& path, bool folder, bool mustExist);

private:
	int32 style;
	FNPath* path = nullptr;
	UValue* value = nullptr;
	UView* browseButton = nullptr; ///< a subview
	UView* field = nullptr;        ///< a subview
	UView* label = nullptr;        ///< a subview
	CmArray* fileTypes;            ///< owning

	int16 pathKind () const;
	void takeTextAsPath ();
};

class UPathController : public UValueContainer
{
public:
	// Not copyable: a copy would share the path and the values' target.
	DECLARE_ABSTRACT_CMCLASS (UPathController, UValueContainer)

	enum Kind : int32
	{
		kFilePath = 0,
		kFolderPath = 1,
	};
	static constexpr int32 kMustExist = 0x1;
	static constexpr int32 kPathStringTag = 100;
	static constexpr int32 kBrowseTag = 101;

	/** A new empty path of the kind. */
	explicit UPathController (int32 kind);
	/** Keeps the path (counted); the kind follows it. */
	explicit UPathController (FNPath* path);
	~UPathController () override;

	FNPath* getPath () const { return path; }
	int32 getKind () const { return kind; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 bits) { flags = bits; }
	/** Keeps the path (counted); null is ignored. */
	void setPath (FNPath* newPath);
	/** True without kMustExist; else whether the file or folder exists. */
	bool isPathValid (FNPath* candidate) const;

	/** "pathString" committed or "browse" pressed. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	FNPath* path = nullptr;
	int32 kind = kFolderPath;
	int32 flags = 0;

	void setUp ();
	void showPath ();
};

/** A list of folder paths behind the values "addPath" (tag 0, asks for a
 * folder and appends it unless listed), "removePath" (tag 1, removes the
 * entry selected in "pathList") and "pathList" (tag 2, the texts). */
class UPathListController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPathListController, FController)

	UPathListController ();
	~UPathListController () override;

	/** Keeps the container (counted) and refills "pathList" from its paths. */
	void setPathList (CmContainer* list);
	CmContainer* getPathList () const { return pathList; }
	/** Whether an element of the list is a path equal to the path. */
	bool containsPath (const FPath& path) const;
	UValueContainer* getValues () const { return values; }

	/** The values by their names. */
	FUnknown* getObject (const char8* name) override;
	UValue* findValue (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UValueContainer* values;
	CmContainer* pathList = nullptr;
};
