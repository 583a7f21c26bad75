ardour {
	["type"]    = "dsp",
	name        = "Quillon Check Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "velaworks",
	description = [[Keeps the status byte of the last note-on of each note, for the session script to read]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

function dsp_init (rate)
	self:shmem():allocate(128)
	self:shmem():clear()
end

function dsp_run (_, _, n_samples)
	local seen = self:shmem():to_int(0):array()
	local cnt = 1
	for _, e in ipairs(midiin) do
		local d = e["data"]
		if #d == 3 and (d[1] & 0xf0) == 0x90 and d[3] > 0 then seen[1 + d[2]] = d[1] end
		midiout[cnt] = e
		cnt = cnt + 1
	end
end
