ardour {
	["type"]    = "dsp",
	name        = "Quillon Check Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "velaworks",
	description = [[C3 (note 48) on for a quarter second of every half second]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

-- Samples since the start: the note goes on at 0 and off at 12000 of every 24000.
local elapsed = 0

function dsp_run (_, _, n_samples)
	local cnt = 1
	for i = 1, n_samples do
		local phase = (elapsed + i - 1) % 24000
		if phase == 0 then
			midiout[cnt] = { time = i, data = { 0x90, 48, 100 } }
			cnt = cnt + 1
		elseif phase == 12000 then
			midiout[cnt] = { time = i, data = { 0x80, 48, 0 } }
			cnt = cnt + 1
		end
	end
	elapsed = elapsed + n_samples
end
