/*
 * Turns the XML of a skin into the node tree of a UIDescription while the base tokenizer reads it.
 * startTag () makes a node for each known element and files it by two pieces of state: the mode,
 * which is the section being read, and the current node, which is the parent for nested ones. It
 * reads an element's content by calling parse () again and then restores both. Unknown or invalid
 * elements are skipped with a warning, while a known one in the wrong section ends the parse with
 * an error. The finished tree is handed over by takeDescription ().
 */
#include "ui/skins/uiparser.h"

#include "core/textcodec.h"
#include "storage/fmemorystream.h"
#include "ui/skins/uidescription.h"

UIParser::UIParser (const char8* text, int32 length) : FParslow (nullptr, true)
{
	auto* stream = new FMemoryStream;
	stream->writeRaw (text, length > 0 ? length : 0);
	// Writing left the position at the end; reading has to begin at the start of the text.
	stream->seek (0, 0);
	setStream (stream);
	// Gives up the reference from new; the parser keeps the stream through setStream ().
	stream->release ();
	init ();
}

UIParser::UIParser (FStream* stream, FFileSystem* system, const char8* basePath) : FParslow (stream, true)
{
	// Has to come before the file system is set, because it creates the description that receives
	// it.
	init ();
	if (system)
		description->setFileSystem (system, basePath);
}

UIParser::~UIParser ()
{
	// Null after takeDescription (), when the caller owns the description.
	delete description;
}

void UIParser::init ()
{
	description = new UIDescription;
	if (skinOptions () & kSkinKeepComments)
		options |= kParslowDeliverComments;
}

bool UIParser::parseSkin (ISkinParseContext* context)
{
	return parse (context);
}

// Passes ownership to the caller. A second call returns null, and a later startTag () refuses its
// element as there is nothing to fill.
UIDescription* UIParser::takeDescription (bool resolve)
{
	UIDescription* taken = description;
	description = nullptr;
	if (taken && resolve)
		taken->resolveTemplates ();
	return taken;
}

void UIParser::ignoreContent (bool isEmpty)
{
	// An empty element has no content and no end tag of its own to read up to.
	if (!isEmpty)
		skipElement ();
}

void UIParser::warnSkipped (const char8* what, const XmlTag& tag)
{
	String line;
	getLineText (line);
	line.toMultiByte (kCodePageUTF8);
	std::string text (what);
	// Gives, for example: Unknown element "glow" (text of the line). The name is taken with its
	// length rather than up to a terminating zero.
	text.append (" \"").append (tag.getName (), (size_t)tag.getNameLength ()).append ("\" (");
	text.append (line.text8 () ? line.text8 () : "").append (")");
	warnings.push_back (std::move (text));
}

bool UIParser::startTag (const XmlTag& tag, bool isEmpty, void* context)
{
	// Nested content of a skipped element still has to be read up to its end. The null context
	// keeps endElement () from reporting to the skin's context meanwhile.
	if (skipping)
	{
		if (!isEmpty)
			parse (nullptr);
		return true;
	}
	if (!description)
		return false;
	auto* parseContext = static_cast<ISkinParseContext*> (context);
	const int32 type = findSkinTagType (tag.getName (), tag.getNameLength ());
	const SkinTagEntry* entry = skinTagEntry (type);
	if (!entry || !entry->creator)
	{
		warnSkipped ("Unknown element", tag);
		ignoreContent (isEmpty);
		return true;
	}

	// The attributes are copied: the tag belongs to the tokenizer, which
	// reuses it for the content.
	// The strings are assigned in place, so their room is reused.
	attributes.resize ((size_t)tag.count ());
	for (int32 i = 0; i < tag.count (); i++)
	{
		attributes[(size_t)i].name.assign (tag.nameAt (i), (size_t)tag.nameLengthAt (i));
		attributes[(size_t)i].value.assign (tag.valueAt (i), (size_t)tag.valueLengthAt (i));
	}
	FTagNode* node = entry->creator (type);
	node->readAttributes (attributes);
	if (!node->isValid ())
	{
		warnSkipped ("Invalid element", tag);
		delete node;
		ignoreContent (isEmpty);
		return true;
	}

	const int32 savedMode = mode;
	FTagNode* const savedCurrent = current;
	// For use only while the node is in no tree: it deletes the node, which a parent would
	// otherwise own.
	auto fail = [&] {
		delete node;
		error = kUnexpectedTagOnly;
		return false;
	};
	// The caller sets the new mode before this call; the saved one was taken earlier. Both values
	// are restored even when the content fails, so siblings are filed as before.
	auto readContent = [&] (FTagNode* newCurrent) {
		bool result = true;
		if (!isEmpty)
		{
			current = newCurrent;
			result = parse (context);
		}
		mode = savedMode;
		current = savedCurrent;
		return result;
	};

	// A variant outside template content is decided here: a false one's
	// children are consumed unread, a true one's land where they would
	// without it.
	if (type == kTagVariant && mode != kTemplateMode && mode != kHeaderMode && mode != kScriptsMode)
	{
		// Without a context there is nobody to ask, and the condition counts as true.
		const bool holds = !parseContext || parseContext->evaluateCondition (node->name.c_str ());
		delete node;
		if (isEmpty)
			return true;
		if (!holds)
		{
			skipElement ();
			return true;
		}
		// Neither mode nor current node changes: a bitmap in a variant directly under the
		// resources goes straight to the resources.
		return parse (context);
	}

	switch (mode)
	{
	case kTopLevel:
		switch (type)
		{
		case kTagSkin:
		// The mode stays at top level, so the sections and templates inside are handled by this
		// same case.
		case kTagTemplates: delete node; return readContent (nullptr);
		case kTagHeader:
		case kTagResources:
		case kTagScheme:
		case kTagScripts:
		case kTagDefinitions:
		{
			static const std::pair<int32, int32> modes[] = {{kTagHeader, kHeaderMode},
			                                                {kTagResources, kResourcesMode},
			                                                {kTagScheme, kSchemeMode},
			                                                {kTagScripts, kScriptsMode},
			                                                {kTagDefinitions, kDefinitionsMode}};
			for (const auto& [sectionType, sectionMode] : modes)
				if (sectionType == type)
					mode = sectionMode;
			delete node;
			return readContent (nullptr);
		}
		case kTagTemplate:
			description->getTemplates ()->insertChild (node);
			mode = kTemplateMode;
			return readContent (node);
		case kTagCustomsettings:
		case kTagWindowcomposer:
		case kTagTaglist:
			description->getResources ()->insertChild (node);
			// These elements may stand outside a resources section; the switch to its mode lets
			// their items be read as usual.
			mode = kResourcesMode;
			return readContent (node);
		default: return fail ();
		}
	case kHeaderMode:
		if (type != kTagInfo && type != kTagInclude && type != kTagBitmap && type != kTagTranslations)
			return fail ();
		description->getHeader ()->appendChild (node);
		return readContent (node);
	case kResourcesMode:
		switch (type)
		{
		case kTagBitmap:
		case kTagFilmstrip:
		case kTagDbitmap:
		case kTagSection:
			// Inside a section element the current node is the parent; directly under the
			// resources it is null.
			if (current)
				current->appendChild (node);
			else
				description->getResources ()->insertChild (node);
			return readContent (node);
		case kTagBitmapcollection:
		case kTagPropertycollection:
		case kTagCursor:
		case kTagAnimation:
		case kTagBitmapfont:
		case kTagPreset:
		case kTagSurface:
		case kTagCustomsettings:
		case kTagTaglist: description->getResources ()->insertChild (node); return readContent (node);
		case kTagCustomitem:
		case kTagProperty:
		case kTagItem:
			// A customitem needs a customsettings parent, the other two any parent. One that has
			// none is dropped without an error and the parse goes on.
			if (current && (type != kTagCustomitem || current->getType () == kTagCustomsettings))
			{
				current->appendChild (node);
				return readContent (node);
			}
			delete node;
			ignoreContent (isEmpty);
			return true;
		default: return fail ();
		}
	case kSchemeMode:
		if (type != kTagCursor && type != kTagColor && type != kTagSize && type != kTagFont)
			return fail ();
		description->getScheme ()->appendChild (node);
		return readContent (node);
	case kTemplateMode:
		// Relies on the order of the tag types: those from kTagRow on are template content, so a
		// type placed before it is refused here.
		if (type < kTagRow || !current)
			return fail ();
		current->appendChild (node);
		return readContent (node);
	case kScriptsMode:
		if (type != kTagScript)
			return fail ();
		description->getScripts ()->appendChild (node);
		return readContent (node);
	case kDefinitionsMode:
		if (type != kTagDefine)
			return fail ();
		description->getDefinitions ()->appendChild (node);
		return readContent (node);
	default: return fail ();
	}
}

bool UIParser::endElement (const char8* name, void* context)
{
	auto* parseContext = static_cast<ISkinParseContext*> (context);
	if (parseContext && description)
	{
		// The mode is restored only after the content is read, so ends of elements inside the
		// section may report too, with the description filled so far.
		if (mode == kHeaderMode)
			parseContext->headerRead (*description);
		else if (mode == kSchemeMode && description->hasScheme ())
			parseContext->schemeRead (*description);
	}
	return true;
}

void UIParser::characters (const char8* text, int32 length, void* context)
{
	// Only scripts keep their text; elsewhere it is dropped.
	if (!current || current->getType () != kTagScript || length <= 0)
		return;
	// The raw length is room enough, since decoding shortens references: four characters for a
	// less-than sign become one.
	textBuffer.resize ((size_t)length);
	const int32 written = decodeText (kDecodeReferences, textBuffer.data (), text, length);
	current->setContent (textBuffer.data (), written);
}

void UIParser::comment (const char8* text, void* context, bool isLast)
{
	if (!description)
		return;
	// A long comment may arrive in pieces: the first makes the node and the rest are added to it
	// until the last.
	if (openComment)
	{
		openComment->name += text;
		if (isLast)
			openComment = nullptr;
		return;
	}
	FTagNode* target = current;
	if (!target)
		target = mode == kSchemeMode      ? description->getScheme ()
		         : mode == kResourcesMode ? description->getResources ()
		                                  : description->getRoot ();
	auto* node = createSkinNode (kTagComment);
	node->name = text;
	target->appendChild (node);
	if (!isLast)
		openComment = node;
}
