-- Ardour headless (ardour7-lua), in two runs of its own. "make": a session with a MIDI track whose chain is
-- a note source, Quillon (LV2, by URI, with its demo preset) and a capture; the demo routing turns C3 into
-- its triad on channel 2; saved. "load" (a new process, as a user reopening the session): the triad still
-- comes. check-lv2.sh writes the session folder into SESSION_DIR and the run into SESSION_MODE. (Loading a
-- session again in the process that made it can crash Ardour 7.3's audio thread inside lilv.)
local dir, mode, uri = "SESSION_DIR", "SESSION_MODE", "http://velaworks.example/plugins/quillon"

-- Nil when the capture behind Quillon has seen C3, E3 and G3 start on channel 2, else what it saw.
local function triad (track)
	local cap = track:nth_plugin (2)
	if cap:isnil () then return "no capture processor" end
	local seen = cap:to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()
	for _ = 1, 200 do
		if seen[1 + 48] == 0x91 and seen[1 + 52] == 0x91 and seen[1 + 55] == 0x91 then return nil end
		ARDOUR.LuaAPI.usleep (50000)
	end
	return string.format ("no triad on channel 2 (last note-on status of 48, 52, 55: %x %x %x)", seen[49], seen[53], seen[56])
end

if mode == "make" then
	local s = create_session (dir, "quillon", 48000)
	if not s then print ("RESULT create_session failed") os.exit (1) end
	local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, ARDOUR.PluginInfo (), nil, nil, 1, "t", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local t; for r in tl:iter () do t = r end
	local gen = ARDOUR.LuaAPI.new_luaproc (Session, "Quillon Check Notes")
	local q = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	local cap = ARDOUR.LuaAPI.new_luaproc (Session, "Quillon Check Capture")
	if gen:isnil () or q:isnil () or cap:isnil () then print ("RESULT a processor could not be made (Quillon: " .. tostring (not q:isnil ()) .. ")") os.exit (1) end
	-- The preset list is read (lilv parses the preset files) before the plug-in runs on the audio thread.
	local plugin = q:to_insert ():plugin (0)
	local demo
	for p in plugin:get_info ():get_presets (false):iter () do
		if p.uri == uri .. "#preset-demo" then demo = p end
	end
	if not demo then print ("RESULT the demo preset is not in Ardour's preset list") os.exit (1) end
	t:add_processor_by_index (gen, 0, nil, true)
	t:add_processor_by_index (q, 1, nil, true)
	t:add_processor_by_index (cap, 2, nil, true)
	if not plugin:load_preset (demo) then print ("RESULT the demo preset did not load") os.exit (1) end
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local err = triad (t)
	if err then print ("RESULT before saving: " .. err) os.exit (1) end
	print ("RESULT routes: C3 in, its triad on channel 2 out")
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	os.exit (0)
end

if not load_session (dir, "quillon") then print ("RESULT load_session failed") os.exit (1) end
local route = Session:route_by_name ("t")
if route:isnil () then print ("RESULT the track is gone after loading") os.exit (1) end
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local err = triad (route:to_track ())
if err then print ("RESULT after loading: " .. err) os.exit (1) end
print ("RESULT reloaded: the routing is intact")
-- Closing a loaded session does not return in ardour7-lua 7.3; nothing is left to save, so just end.
os.exit (0)
