# Detection script of the removal (Intune Win32 app, Configuration Manager):
# writes a line, and so reports the removal as installed, only when the
# program's look that changes nothing says nothing of the maker is left for it
# to remove. Put the same filters here as in the install command.
$filters = @()   # for example @('/PRN:ORVANTA Pixora 770')
$exe = "$env:ProgramW6432\drvuninst\drvuninstc.exe"
$look = "$env:ProgramW6432\drvuninst\what-if.json"
if (-not (Test-Path -LiteralPath $exe)) { exit 0 }
& $exe --what-if --report $look @filters 2>$null | Out-Null
if ($LASTEXITCODE -ne 0) { exit 0 }
$report = Get-Content -LiteralPath $look -Raw -Encoding UTF8 | ConvertFrom-Json
if ($report.state -eq 'completed' -and $report.nothingLeft -eq $true) {
    Write-Output 'nothing of the maker is left'
}
exit 0
