// Settings kept between runs: the kivorc file and the recent files.

#include "resources/KivResource.h"

char* KivResource::m_print_cmd = nullptr;
int KivResource::m_width = 1023;
int KivResource::m_height = 767;
char* KivResource::m_last_folder = nullptr;
char* KivResource::m_last_xml_dir = nullptr;
char* KivResource::m_last_midi_dir = nullptr;
char* KivResource::m_recent_files[KivResource::RECENT_FILE_COUNT] = {};

void KivResource::readConfig()
{
    // The configuration file is not read yet; the defaults stay.
}

void KivResource::writeConfig()
{
    // The configuration file is not written yet.
}
