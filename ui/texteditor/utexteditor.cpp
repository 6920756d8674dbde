#include "ui/texteditor/utexteditor.h"

#include "core/fmessage.h"
#include "storage/fattributes.h"
#include "ui/base/ugeometry.h"

DEFINE_FCLASS (UTextEditorBuffer, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UTextEditorPanel, &UPanel::metaClass, 1);

void UTextEditorBuffer::setText (const char16* text)
{
	wide = true;
	text16.assign (text ? text : u"");
	bytes.clear ();
	notifyChanged (1);
}

void UTextEditorBuffer::setBytes (const char8* data, int32 length)
{
	wide = false;
	bytes.assign (data && length > 0 ? data : "", data && length > 0 ? (size_t)length : 0);
	text16.clear ();
	notifyChanged (1);
}

bool UTextEditorBuffer::storeAttributes (FAttributes& attributes)
{
	if (wide)
		attributes.setText16 ("Text", text16.c_str ());
	else
		attributes.setText8 ("Bytes", bytes.c_str ());
	return true;
}

bool UTextEditorBuffer::loadAttributes (FAttributes& attributes)
{
	if (const char16* text = attributes.getValueText16 ("Text"))
		setText (text);
	else if (const char8* data = attributes.getValueText8 ("Bytes"))
		setBytes (data, (int32)std::char_traits<char>::length (data));
	return true;
}

//------------------------------------------------------------------------
UTextEditorPanel::UTextEditorPanel (const URect& size, const char16* title, UTextEditorBuffer* buffer, uint32 style)
: UPanel (size, style | kPanelStyle, title), buffer (buffer)
{
	if (buffer)
		buffer->addRef ();
}

UTextEditorPanel::~UTextEditorPanel ()
{
	if (buffer)
		buffer->release ();
}

int32 UTextEditorPanel::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ModelCompare"))
	{
		CmObject* model = message->getCmObject ("Model");
		return model && model == buffer ? 1 : 0;
	}
	return UPanel::handleMessage (message);
}
