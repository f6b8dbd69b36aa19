<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>BookmarkExporter</name>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmarks could not be written to<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ClipCutter</name>
    <message>
        <source>The recording holds no MP3 sound to cut a clip from.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording of this item is not on the device: download it, then save the clip.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clip could not be written to<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlaySermonView</name>
    <message>
        <source>Playlist: %1, entry %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not on this device yet. Download it once to listen at any time, also offline.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resumes at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored on this device (%1&#xa0;KB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored on this device (%1&#xa0;MB).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ADM</name>
    <message>
        <source>The database<byte value="xd"/>%1<byte value="xd"/>is in use by another program (a second copy of this program, or a backup tool).<byte value="xd"/><byte value="xd"/>Close that program, then start this one again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough storage space to set up the catalogue in<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It needs %2 MB; %3 MB are free. Free some space and start the program again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The catalogue could not be set up in<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Make sure the folder can be written, then start the program again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database could not be opened:<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>%2<byte value="xd"/><byte value="xd"/>Nothing can be listed, played or saved until it is repaired or removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database<byte value="xd"/>%1<byte value="xd"/>was made by a newer version of this program (schema %2; this version knows %3).<byte value="xd"/><byte value="xd"/>It is left unchanged: update the program to use it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database<byte value="xd"/>%1<byte value="xd"/>is not a catalogue of this program: it lacks %2.<byte value="xd"/><byte value="xd"/>Nothing can be listed, played or saved until it is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database<byte value="xd"/>%1<byte value="xd"/>can be read but not changed: %2<byte value="xd"/><byte value="xd"/>Settings, playlists, positions and downloads will not be saved until the file and its folder can be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library here is left unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>cannot be found.<byte value="xd"/><byte value="xd"/>%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>is not a library backup: it is not a database file.<byte value="xd"/><byte value="xd"/>%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>is damaged and cannot be restored:<byte value="xd"/>%2<byte value="xd"/><byte value="xd"/>%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>was made by a newer version of this program (schema %2; this version knows %3).<byte value="xd"/><byte value="xd"/>Update the program to restore it. %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table(s) %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the column(s) %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>is not a library of this program: it lacks %2.<byte value="xd"/><byte value="xd"/>%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>cannot be read:<byte value="xd"/>%2<byte value="xd"/><byte value="xd"/>%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A backup cannot be written over the library itself.<byte value="xd"/><byte value="xd"/>Choose another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough room for the backup in<byte value="xd"/>%1<byte value="xd"/>(%2 MB needed, %3 MB free).<byte value="xd"/><byte value="xd"/>Free some space, or choose another place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough room for the backup in<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Free some space, or choose another place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup could not be written to<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough room beside the library for the restore (%1 MB needed, %2 MB free).<byte value="xd"/><byte value="xd"/>%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database<byte value="xd"/>%1<byte value="xd"/>is not a catalogue of this program: it holds what this program does not make (%2).<byte value="xd"/><byte value="xd"/>Nothing can be listed, played or saved until it is removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file<byte value="xd"/>%1<byte value="xd"/>is not a library of this program: it holds what this program does not make (%2).<byte value="xd"/><byte value="xd"/>%3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::AddToPlaylist</name>
    <message>
        <source>The playlists could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is in every playlist already.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no playlist yet. Make one under Playlists on the first screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a playlist for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was added to the playlist %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be added to the playlist %2. %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to playlist</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::AdminUI</name>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close without saving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a value for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to Delete?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to Create</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:</source>
        <comment>a field&apos;s caption</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing entry</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::AlertBox</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::BookmarkActions</name>
    <message>
        <source>Edit note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save clip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export bookmarks…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks.md</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks of %1.md</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks exported: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clip saved to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::BookmarkNoteEditor</name>
    <message>
        <source>Note at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::BookmarkPanel</name>
    <message>
        <source>Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark this place (B)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark this place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks of this recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No place to bookmark: nothing is loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark added at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add note</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::BookmarksView</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export bookmarks…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown or CSV, for notes elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search the notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No bookmarks yet.<byte value="xd"/><byte value="xd"/>On a play screen, Bookmark (or the B key) marks the place being heard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No note holds “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item of this bookmark is no longer in the catalogue.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Varelta bookmarks.md</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks exported: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::BrowseLookup</name>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ByteSize</name>
    <message>
        <source>%1&#xa0;KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1&#xa0;MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1&#xa0;GB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::CalloutMenuButton</name>
    <message>
        <source>Menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::CalloutSpinnerButton</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lookup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ClipSpanEditor</name>
    <message>
        <source>Save clip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fewer seconds before the bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More seconds before the bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fewer seconds after the bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More seconds after the bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save clip…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s before</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s after</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ConfigView</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go on to the next recording when one has played to its end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep playing after leaving the play screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listen on while you browse; a small player stays at the bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous play into recordings not downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plays the next item as it downloads</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::DiscardQuestion</name>
    <message>
        <source>Leave without saving your changes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::DownloadAll</name>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every recording of this list that is not stored is already being downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recordings of this list that are not stored are not yet available for download.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every recording of this list is stored on this device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Asking for the sizes…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings to download:&#xa0;%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size:&#xa0;%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size: at least %1; not known for %2 of the %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size: not known.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only %1 are free: the downloads pause when the room runs out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left out: %1 already stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left out: %1 already being downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left out: %1 not yet available for download.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download them now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size: more than %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size: more than %1; not known for %2 of the %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download it now?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::DownloadQueue</name>
    <message>
        <source>Not enough storage space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This Sermon is not yet available for download.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be stored.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::Downloader</name>
    <message>
        <source>This recording is too large to be stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough storage space: the recording needs %1 MB more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be stored: the storage is full. It needs %1 MB more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not send a recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This recording is not on the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough storage space: the recording is larger than the %1 MB that are free.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sends this recording round in circles.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not send this recording.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::DownloadsView</name>
    <message>
        <source>List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of the recording, not downloaded in full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, played to the end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No recordings are stored on this device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection interrupted; %1 stored, trying again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection interrupted; trying again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1%: %2 of %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting: downloads are paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting; %1 stored so far</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 downloading, %2 waiting, %3 failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings take %1 on this device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 free</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop every download and empty the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free the room of recordings heard to the end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free the room of every stored recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download First</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1<byte value="xd"/>Try the download again?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel all downloads?<byte value="xd"/>Downloads in the list: %1. What arrived of them stays stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the recording of %1 from the device?<byte value="xd"/>It frees %2. The place where it resumes is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No stored recording has been played to the end.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the recordings played to the end?<byte value="xd"/>Recordings: %1. It frees %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove all recordings from the device?<byte value="xd"/>Recordings: %1. It frees %2. The places where they resume are kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recordings could not be removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove all played</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing is being downloaded.
Choose “Download all” in a list, or download a recording on its play screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::Entity</name>
    <message>
        <source>Detail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sermon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sermons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::FileChooser</name>
    <message>
        <source>Library backups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ItemList</name>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::LaunchOptions</name>
    <message>
        <source>The data folder &quot;%1&quot; is a file, not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download host &quot;%1&quot; is not an http or https address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download host &quot;%1&quot; must name only a host and port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download host &quot;%1&quot; needs a port from 1 to 65535 after the &quot;:&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download host &quot;%1&quot; is not a valid numeric address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ListUI</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No %1 to show.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No %1 match “%2”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to Delete %1 &apos;%2&apos;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press this<byte value="xd"/>button to add<byte value="xd"/>more %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press + to add one.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ListeningSession</name>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buffering</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::MenuList</name>
    <message>
        <source>Menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::NowPlayingStrip</name>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buffering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now playing: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark this place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open play screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark added at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add note</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::PlayBar</name>
    <message>
        <source>Unable to play sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::PlayItemsView</name>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entries could not be moved; the playlist is unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every entry of the playlist, to listen offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads cannot be started here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a recording to %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::PlaySermonView</name>
    <message>
        <source>Play Sermon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back to the first screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download this recording again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The details of this Sermon are missing from the catalogue.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough storage space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storage space is low.<byte value="xd"/>Download anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This Sermon is not yet available for download.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You are connected to a MOBILE network.<byte value="xd"/>It is recommended that you connect to a WiFi network instead.<byte value="xd"/>Download anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are You Sure?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection Interrupted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset will require another download. Continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back 10 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward 30 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slower</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Faster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep timer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Sermon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free the room this recording takes on the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove this recording from the device?<byte value="xd"/>It frees %1 MB. The place where it resumes is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>− 10 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+ 30 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting to download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buffering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to playlist…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put this recording into one of your playlists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::ProgBarBox</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::RowStateIcon</name>
    <message>
        <source>Stored on this device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting to download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not on this device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::SermonsView</name>
    <message>
        <source>Letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sayings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sermons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every item listed, to listen offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads cannot be started here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the recording of %1 from the device?<byte value="xd"/>It frees %2. The place where it resumes is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add to playlist…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::SingleInstance</name>
    <message>
        <source>%1 is already running with the library in %2, and it does not respond. Close it, then start %1 again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::SleepTimer</name>
    <message>
        <source>Sleep off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep at end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep %1:%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep timer off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep timer: at the end of the recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep timer: 1 minute left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sleep timer: %1 minutes left</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::SpeechOptions</name>
    <message>
        <source>Chosen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shorter pauses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shortest pauses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even loudness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip silence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip silence saves %1 on this recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip silence: off</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::Varelta</name>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version and data folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Published by the Varelta project.<byte value="xd"/>Recordings are downloaded on request and kept on this device.<byte value="xd"/>Free to use; no warranty of any kind.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Varelta Audio Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up library…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save a copy to a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore library…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace the library with a backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back up library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library was backed up to<byte value="xd"/>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the backup…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The restore could not be prepared.<byte value="xd"/><byte value="xd"/>The library here is left unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/><byte value="xd"/>Version </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>Skip silence saves %1 over the stored recordings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore the library from<byte value="xd"/>%1?<byte value="xd"/><byte value="xd"/>Its playlists, settings, positions and recordings take the place of the ones here. The program then starts again with the restored library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its playlists, settings, positions and recordings are the ones here now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library was restored from a backup.<byte value="xd"/><byte value="xd"/>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library was restored from<byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Varelta library %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::VareltaHomeView</name>
    <message>
        <source>Opening…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Varelta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sermons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sermons of Ostrevan (A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Letters of Ostrevan (A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sayings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sayings of Ostrevan (A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume Playlist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Varelta Audio Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Queue and storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marked places and notes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::VolumeControlVert</name>
    <message>
        <source>Volume up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>varelta::WelcomeView</name>
    <message>
        <source>May these words be heard with an open heart, and may they bring light to whoever listens.<byte value="xd"/><byte value="xd"/>Welcome to the Varelta audio player.<byte value="xd"/><byte value="xd"/>I made this player so that I could carry these readings with me and listen to them on the way to work, on long evenings and on quiet mornings. I hope it keeps you good company as well.<byte value="xd"/><byte value="xd"/>The collection gathers the sermons, the letters and the sayings of Ostrevan. The texts are more than a thousand years old, and yet they speak of things that never age: faith and doubt, justice and the duties of those who govern, friendship, grief, the brevity of life and the worth of knowledge. Here they are presented as audio, one recording for every sermon, letter and saying, to be listened to in order or one at a time.<byte value="xd"/><byte value="xd"/>Ostrevan grew up in modest circumstances and learned early to earn his bread with his own hands. Those who knew him in his youth remembered a quiet listener who spoke little and weighed every word he said.<byte value="xd"/><byte value="xd"/>In his later years many came to him for counsel. He never sought wealth or rank, kept his house as plain as it had always been and was known to share his meal with anyone who knocked at his door.<byte value="xd"/><byte value="xd"/>He was admired for the beauty of his words, but more still for his fairness. He measured the strong and the weak by the same rule, and he taught that whoever holds power over others holds it only in trust for them.<byte value="xd"/><byte value="xd"/>He met hardship and betrayal with patience and never answered cruelty with cruelty. What he left behind is not a monument of stone but the words collected here, which have been read, copied and treasured ever since.<byte value="xd"/></source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>With thanks to the narrator and producer of these recordings, for the voice and the patient work behind every one of them.<byte value="xd"/>With thanks to all who copied, kept and handed down this literature through the centuries.<byte value="xd"/><byte value="xd"/>For my parents.<byte value="xd"/><byte value="xd"/>For my teachers.<byte value="xd"/><byte value="xd"/>For everyone who listens.<byte value="xd"/><byte value="xd"/>The publisher of Varelta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
